#pragma once
#include <optional>
#include <string>
#include <utility>

#include "document/State.h"
#include "document/WaveConfig.h"

namespace tival {

struct SweepMenu;
struct TouchedArea;

// What the editor asks of the page around it: pop-ups beside cells, the
// grid area's scrolling and geometry, repaints, the palette's colour and
// the song position. Every call has a harmless default, so tests and
// headless tools implement only what they look at.
class EditorHost {
 public:
  virtual ~EditorHost() = default;

  // Pop-ups and dialogs beside cells.
  virtual void openLevelMenu(int row, int col) {}
  virtual void hideLevelMenu() {}
  virtual void showSweepMenu(const SweepMenu& menu) {}
  virtual void hideSweepMenu() {}
  virtual void showDmxDialog(int col, const std::string& currentText) {}
  virtual void showNoteDialog(int col) {}
  virtual void openSequencePastePopup(int row, int col) {}

  // The grid area: scrolls it (whether anything moved), the cell under a
  // position of it, its size in pixels.
  virtual bool scrollBy(int dx, int dy) { return false; }
  virtual std::optional<CellPos> cellAt(int x, int y) { return std::nullopt; }
  virtual std::pair<int, int> areaSize() { return {0, 0}; }

  // Repaints: cells of an edit, the looks of a gesture or the selection,
  // the timeline's note marks, the range banner and highlights, the
  // activity indicators and debug text.
  virtual void cellsChanged(const TouchedArea& area) {}
  virtual void looksChanged() {}
  virtual void noteMarksChanged() {}
  virtual void rangeBannerChanged(const std::optional<std::string>& text) {}
  virtual void indicatorsChanged() {}
  // The column preview showed this column.
  virtual void previewShown(int col) {}

  // The palette window: whether it is open, the colour a click paints with
  // ("#RRGGBB": the current colour, else the palette's fallbacks), a colour
  // picked from a cell, the eyedropper switched off.
  virtual bool paletteOpen() { return false; }
  virtual std::optional<std::string> currentColour() { return std::nullopt; }
  virtual void setCurrentColour(const std::string& hex) {}
  virtual void eyedropperEnded() {}

  // The song: moves the playhead (without centring it).
  virtual void seekTo(double seconds) {}
  // The lyrics helper's selected words, taken from it (none when nothing is
  // selected), for a click on a note cell.
  virtual std::optional<std::string> placeSelectedLyrics() { return std::nullopt; }
  // The wave tools: the Wave Builder opened for the wave selection (with
  // the record of the wave being edited); a recovery copy saved before it
  // opens; the CTL review closed once waves were removed (it would show
  // stale commands); the imported sequence's step badge ("2 of 4 Steps",
  // none to hide it).
  virtual void openWaveDialog(const std::optional<WaveConfig>& existing) {}
  virtual void saveRecoveryCopy() {}
  virtual void closeCtlReview() {}
  virtual void waveStepBadgeChanged(const std::optional<std::string>& text) {}
};

}  // namespace tival
