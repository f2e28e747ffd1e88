#pragma once
#include <functional>
#include <optional>
#include <string>

#include "document/State.h"
#include "ports/Scheduler.h"

namespace tival {

class Dialogs;
class History;

// The operations that put colours into the grid: Fill, Fade Up, Fade Down,
// Gradient and the palette's paint by click. Each one runs its follow-up
// steps (group parents, parent transitions, cached commands, unsaved flag,
// undo entry, preview) so callers only pick the colour and press the key.
class ColourOps {
 public:
  struct Hooks {
    std::function<void(int col)> renderToColumn;       // column preview of the last changed column
    std::function<void(int col)> invalidateFrom;       // cached commands from this column on
    std::function<void()> updatePeacockLightsIndicators;
  };

  static constexpr double PEACOCK_INDICATOR_DELAY_MS = 100;

  ColourOps(State& state, History& history, Dialogs& dialogs, Scheduler& scheduler);
  ~ColourOps();
  ColourOps(const ColourOps&) = delete;
  ColourOps& operator=(const ColourOps&) = delete;

  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Fills the selection with `State.activeColor`; not recorded for undo.
  // Nothing happens without a colour or a selection.
  void fill();
  // `hexField` is the palette's field text; when empty the current colour
  // is used. Messages name what is missing; nothing changes then.
  void applyFadeUp(const std::string& hexField);
  void applyFadeDown(const std::string& hexField);
  // The ends as read from the gradient chips; nothing happens without
  // both or without a selection.
  void applyGradient(const std::optional<std::string>& startColor, const std::optional<std::string>& endColor);
  // One undo entry around the single-cell paint; false when the cell
  // refuses colours or the colour is not one.
  bool paintByClick(int row, int col, const std::string& colour);

 private:
  void applyFade(bool up, const std::string& hexField);
  void afterCellsPainted(int c0);
  void scheduleIndicators();

  State& state_;
  History& history_;
  Dialogs& dialogs_;
  Scheduler& scheduler_;
  Hooks hooks_;
  std::optional<Scheduler::TimerId> indicatorTimer_;
};

// Whether a row counts as a lighting row for Fill (by its label).
bool isFillLightingRow(int row);

}  // namespace tival
