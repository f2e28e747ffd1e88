#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document/State.h"
#include "editor/Sel.h"

namespace tival {

class CommandCache;
class Dialogs;
class History;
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
// modifiers; everything it changes goes through the grid, the undo history
// and the hooks, so it is driven the same way by the grid widget and tests.
class GridOps {
 public:
  static constexpr int AUTO_SCROLL_MS = 50;
  static constexpr int AUTO_SCROLL_EDGE_PX = 50;
  static constexpr int AUTO_SCROLL_STEP_PX = 20;

  struct Hooks {
    // Modes of other tools.
    std::function<bool()> rangeModeActive;
    std::function<void(int col)> handleTimelineClick;
    std::function<bool()> waveImportInProgress;
    std::function<void(int row, int col)> openSequencePastePopup;
    // Menus and dialogs beside cells.
    std::function<void(int row, int col)> openLevelMenu;
    std::function<void()> hideLevelMenu;  // also clears the selection
    std::function<void(int row, int col)> openSweepMenu;
    std::function<void()> closeSweepMenu;
    std::function<void(int row, int col)> clearSweepChild;
    std::function<void(int col)> clearSweepAtCol;
    std::function<void(int col)> updateSweepParent;
    std::function<void(int col)> openNoteDialog;
    std::function<void(int col)> openDmxDialog;
    std::function<void()> noteMarksChanged;
    // Colour.
    std::function<bool()> paletteOpen;
    // The palette's undoable single-cell paint (recording every cell it
    // changes); false when the cell refused.
    std::function<bool(int row, int col, const std::string& hex)> palettePaint;
    // The colour a click paints with (the current colour, else the palette's
    // fallbacks), "#RRGGBB".
    std::function<std::optional<std::string>()> currentColour;
    std::function<void(const std::string& hex)> setCurrentColour;
    std::function<void()> eyedropperEnded;
    std::function<void()> updatePeacockLightsIndicators;
    // Preview, transport, simulator.
    std::function<void(int col)> renderToColumn;
    std::function<void(double seconds)> seekTo;  // without centring
    std::function<void(int code)> closeWaveValve;
    std::function<void()> stopWaveAnimation;
    std::function<void()> clearWaveSelection;
    std::function<void(int col)> updateDebugDisplay;
    // The view.
    std::function<void()> cellsChanged;
    // Scrolls the grid area; whether anything moved.
    std::function<bool(int dx, int dy)> scrollBy;
    // The cell under a grid-area position, if any (time and name cells: none).
    std::function<std::optional<CellPos>(int x, int y)> cellAt;
    // The grid area's size in pixels.
    std::function<std::pair<int, int>()> areaSize;
  };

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

  GridOps(State& state, CommandCache& cache, History& history, Water& water, SpoutHelixExclusion& exclusion,
          Dialogs& dialogs, Scheduler& scheduler);
  ~GridOps();
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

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
  void paintByClick(CellPos cell, const std::string& hex);
  void releaseMoveDrag();
  void releaseWaveDrag();
  void releaseSelection();
  void clearSingleCell(int row, int col);
  void startSelection(CellPos cell);
  void updateSelectionTo(CellPos cell);
  void autoScrollTick();
  void stopAutoScroll();
  void endGesture();
  bool moveTargetAllowed(const MoveDrag& drag, CellPos cell) const;
  bool emptyForDrop(int row, int col) const;
  void refresh(int col);
  void invalidate(int col);
  void changed();

  State& state_;
  CommandCache& cache_;
  History& history_;
  Water& water_;
  SpoutHelixExclusion& exclusion_;
  Dialogs& dialogs_;
  Scheduler& scheduler_;
  Hooks hooks_;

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
