#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document/State.h"
#include "editor/Editor.h"
#include "editor/Sel.h"

namespace tival {

class Dialogs;
class Scheduler;
class SpoutHelixExclusion;
class Water;

// What a grid cell is for the pointer rules, decided from its row and fields.
enum class CellKind {
  Note,         // WATER header row
  SweepParent,  // Sweep Controls row
  SweepChild,   // Speed, Direction, Distance
  WaveStart,
  WaveStretch,
  Import,
  Water,
  Gradient,
  Reset,
  Fireworks,
  Light,
  Header,  // LIGHTS and FUNCTIONS headers, and the empty Wave row
};

enum class PointerButton { Left, Middle, Right };

struct PointerMods {
  bool shift = false;
  bool cmdOrCtrl = false;  // Cmd on macOS, Ctrl elsewhere
  bool alt = false;        // Option
};

// The show grid's pointer rules: what a press, drag, release, click or
// right-click on each kind of cell does. Views hand it cell positions and
// modifiers; every change it makes is an edit of the editor, and what it
// asks of the page goes to the EditorHost, so it is driven the same way by
// the grid widget and tests.
class GridOps {
 public:
  static constexpr int AUTO_SCROLL_MS = 50;
  static constexpr int AUTO_SCROLL_EDGE_PX = 50;
  static constexpr int AUTO_SCROLL_STEP_PX = 20;

  struct MoveDrag {
    enum class Kind { Water, Sweep, Import, Lighting };
    Kind kind = Kind::Water;
    CellPos source;
    std::optional<CellPos> target;
    int level = 0;
    char sweep[3] = {0, 0, 0};
    PackedColor color = 0, shown = 0;
    int importStep = -1;
    std::string waveCtl;
  };
  struct WaveDrag {
    int sourceCol = -1;
    int waveStart = -1;
    int waveEnd = -1;
    std::string config;
    std::optional<CellPos> target;
  };
  struct NoteDrag {
    int sourceCol = -1;
    std::string text;
    std::optional<CellPos> target;
  };

  explicit GridOps(Editor& editor);
  ~GridOps();

  CellKind kindOf(int row, int col) const;

  // Pointer input. `cell` is the cell under the pointer (none over the name
  // or time columns or outside the grid); x, y are grid-area pixels.
  void press(std::optional<CellPos> cell, PointerButton button, PointerMods mods);
  void move(std::optional<CellPos> cell, int x, int y);
  void release(std::optional<CellPos> cell, PointerMods mods);
  void contextMenu(std::optional<CellPos> cell, PointerMods mods);

  void applyValueToSelection(int level);
  void clearSelection(std::optional<SelBounds> rect = std::nullopt);
  void clearSelectionAndReset();

  // Gesture state, for the views' drag looks.
  const std::optional<MoveDrag>& moveDrag() const { return moveDrag_; }
  const std::optional<WaveDrag>& waveDrag() const { return waveDrag_; }
  const std::optional<NoteDrag>& noteDrag() const { return noteDrag_; }
  bool selecting() const { return selecting_; }
  bool autoScrolling() const { return autoScrollTimer_ != 0; }

 private:
  void click(CellPos cell, PointerMods mods);
  bool pickColour(CellPos cell, PointerMods mods);
  // The quick paint of a click; whether it changed the cell.
  bool paintByClick(CellPos cell, const std::string& hex);
  void releaseMoveDrag();
  void releaseWaveDrag();
  void releaseSelection();
  // Whether the clear changed anything.
  bool clearSingleCell(int row, int col);
  void startSelection(CellPos cell);
  void updateSelectionTo(CellPos cell);
  void autoScrollTick();
  void stopAutoScroll();
  bool moveTargetAllowed(const MoveDrag& drag, CellPos cell) const;
  bool emptyForDrop(int row, int col) const;
  void refresh(int col);
  void closeWaveValve(int code);
  void changed();
  EditorHost& host() { return editor_.host(); }

  Editor& editor_;
  State& state_;
  Water& water_;
  SpoutHelixExclusion& exclusion_;
  Dialogs& dialogs_;
  Scheduler& scheduler_;

  std::optional<MoveDrag> moveDrag_;
  std::optional<WaveDrag> waveDrag_;
  std::optional<NoteDrag> noteDrag_;
  bool selecting_ = false;
  bool selectionMoved_ = false;
  CellPos anchor_;
  std::optional<CellPos> pressCell_;
  PointerButton pressButton_ = PointerButton::Left;
  std::uint64_t autoScrollTimer_ = 0;
  int lastX_ = 0;
  int lastY_ = 0;
};

}  // namespace tival
