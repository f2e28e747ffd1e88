#pragma once
#include <optional>
#include <string>

#include "document/State.h"

namespace tival {

class Editor;

// The operations that put colours into the grid: Fill, Fade Up, Fade Down,
// Gradient and the palette's paint by click, each one edit of the editor.
class ColourOps {
 public:
  static constexpr double PEACOCK_INDICATOR_DELAY_MS = 100;

  explicit ColourOps(Editor& editor);
  ColourOps(const ColourOps&) = delete;
  ColourOps& operator=(const ColourOps&) = delete;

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

  Editor& editor_;
  State& state_;
};

// Whether a row counts as a lighting row for Fill (by its label).
bool isFillLightingRow(int row);

}  // namespace tival
