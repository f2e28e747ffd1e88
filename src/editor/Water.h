#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/State.h"
#include "document/WaterRules.h"

namespace tival {

class Editor;

// Water levels of the 18 water rows: the setter every level edit goes
// through, the selection and rectangle forms, and the level menu beside a
// water cell. Each change is an edit of the editor (undo entry, Spout/Helix
// look, cached commands, preview).
class Water {
 public:
  explicit Water(Editor& editor);

  // Sets (or, without a level, clears) a level; false when refused.
  bool set(int row, int col, std::optional<int> level);
  bool clear(int row, int col) { return set(row, col, std::nullopt); }
  bool allow(int row, int col) const;
  // Every water cell of the selection gets the level, except blocked cells
  // for levels above 0, which are reported together; one undo entry. Clears
  // the selection.
  void applyToSelection(int level);
  // Sets the level on every water cell of the rectangle as `set` does, one
  // undo entry per cell (column 0 skipped unless it holds show data), with
  // the refresh done once and the preview at column `c1`. Blocked cells are
  // refused quietly. Returns how many cells changed.
  int setOnRect(int r0, int c0, int r1, int c1, int level);

  // The level menu beside a water cell.
  struct LevelButton {
    std::string label;  // "5".."0", or "📋"
    int level = -1;     // -1 for the paste button
    bool isDimmed = false;
    std::string tooltip;
  };
  struct LevelMenu {
    bool isVisible = false;
    int row = -1;
    int col = -1;
    int x = 0;  // inside the scrolled grid area
    int y = 0;
    std::vector<LevelButton> buttons;
  };
  // 6 px right of the cell and 6 px above its top.
  static std::pair<int, int> posForCell(int col, int rowTopPx);
  const LevelMenu& ensureMenu(int row, int col, int rowTopPx);
  void hide();
  // A press on one of the menu's buttons.
  void pressMenuButton(const LevelButton& button);
  const LevelMenu& menu() const { return menu_; }

  static std::string describe(int row, std::optional<int> level);

 private:
  void applyLevel(int row, int col, std::optional<int> level);

  Editor& editor_;
  State& state_;
  LevelMenu menu_;
};

}  // namespace tival
