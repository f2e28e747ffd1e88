#pragma once
#include <optional>
#include <string>
#include <vector>

#include "document/State.h"

namespace tival {

class Editor;

// One entry of a sweep pop-up list.
struct SweepMenuItem {
  std::string label;  // "3 - Andante", "Together", "Long", …
  char value = 0;     // what the cell takes: '0'..'7', 'T'/'O', 'L'/'S'
};

// The pop-up list open beside a sweep cell.
struct SweepMenu {
  int row = -1;
  int col = -1;
  std::vector<SweepMenuItem> items;
};

// The sweep control cells: Speed, Direction and Distance values set from a
// small pop-up list, their "S" summary on the Sweep Controls row, and the
// orange sweeping mark under every column where the fountain sweeps. Every
// change is one edit of kind "sweep" that ends with the column preview.
class SweepControls {
 public:
  explicit SweepControls(Editor& editor);

  // A Speed, Direction or Distance cell / a Sweep Controls cell of the grid.
  bool isChildCell(int row, int col) const;
  bool isParentCell(int row, int col) const;
  // The list for a Speed, Direction or Distance row (empty for other rows).
  static std::vector<SweepMenuItem> menuItems(int row);

  // Opens the list for a sweep child cell, replacing any open list; other
  // cells only close an open one.
  void openFor(int row, int col);
  void close();
  const std::optional<SweepMenu>& openMenu() const { return menu_; }
  // Picks entry `index` of the open list: the cell takes its value and the
  // list closes. False when no list is open or the index is out of range.
  bool choose(int index);

  // The cell takes `value` with its tooltip; the group cell and the sweeping
  // mark follow. False for a value outside the row's list.
  bool setValue(int row, int col, char value);
  // Empties one Speed, Direction or Distance cell ("Clear Sweep Control").
  void clearChildCell(int row, int col);
  // Empties the column's three cells and its summary ("Clear Sweep Controls").
  void clearAtCol(int col);
  // The column's "S" summary, then the sweeping mark over the whole grid.
  void updateParent(int col);

 private:
  Editor& editor_;
  State& state_;
  std::optional<SweepMenu> menu_;
};

}  // namespace tival
