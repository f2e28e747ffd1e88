/*
 * Handles the pointer, dialog and import actions on the Wave row. A press either starts a drag
 * selection, unmarks one cell, or picks a whole stretch and opens the dialog, whose result comes
 * back through addWave(). The selected columns live in the editor's state and are replaced through
 * setSelection(), which keeps them ordered and reports the change. Grid edits follow one pattern:
 * begin a transaction, touch the cells, change them, commit. An imported sequence waits in
 * pending_, with currentStep_ pointing at the step the next applyNextStep() places.
 */
#include "editor/WaveSelection.h"

#include <algorithm>

#include "audio/WaveAnimationAPI.h"
#include "document/CellOps.h"
#include "document/HostFS.h"
#include "document/RowCatalogue.h"
#include "document/TimeFormat.h"
#include "editor/ColumnPreview.h"
#include "editor/Editor.h"
#include "editor/GridOps.h"
#include "page/MessageBus.h"
#include "ports/Dialogs.h"
#include "ports/FilePicker.h"

namespace tival {
namespace {

// Import steps drawn on the names' blue, as the stretches are.
constexpr std::uint32_t IMPORT_STEP_SHOWN = 0x005493;

// Column 35 at ten columns per second gives the bullet followed by 0:03.5, the suffix of the edit
// names.
std::string atTime(int col) { return std::string(BULLET) + fmt(col / static_cast<double>(COLS_PER_SEC)); }

}  // namespace

WaveSelection::WaveSelection(Editor& editor, FilePicker* picker, HostFS* files)
    : editor_(editor), picker_(picker), files_(files) {}

const std::vector<int>& WaveSelection::selected() const { return editor_.state().waveSelection; }

// Sorted and without duplicates, which selected() promises and which lets selectBetween() compare
// lists directly.
void WaveSelection::setSelection(std::vector<int> cols) {
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  editor_.state().waveSelection = std::move(cols);
  editor_.host().looksChanged();
}

void WaveSelection::clearWaveSelection() {
  dragging_ = false;
  if (!selected().empty()) setSelection({});
}

// A column outside the grid counts as not being a wave cell, so callers may ask without checking
// the range first.
bool WaveSelection::isWaveCell(int col) const {
  const Grid& grid = editor_.state().gridEls;
  if (!grid.contains(rows::WAVE, col)) return false;
  const Cell& c = grid.at(rows::WAVE, col);
  return c.has(cellflags::WAVE_MARKED) || c.has(cellflags::WAVE_START);
}

double WaveSelection::calculateSelectedTime() const { return static_cast<double>(selected().size()) / COLS_PER_SEC; }

std::string WaveSelection::formatTime(double seconds) { return fmt(seconds); }

// --- The selection on the Wave row -------------------------------------------------

void WaveSelection::press(int col, const PointerMods& mods) {
  const Grid& grid = editor_.state().gridEls;
  if (!grid.contains(rows::WAVE, col)) return;
  const Cell& c = grid.at(rows::WAVE, col);
  const bool marked = isWaveCell(col);
  // This test comes before the WAVE_START one, so Alt on the first cell of a stretch unmarks that
  // cell instead of opening the dialog.
  if (mods.alt && marked) {
    unmarkCell(col);
    return;
  }
  if (c.has(cellflags::WAVE_START)) {
    const WaveCellData& w = grid.wave(col);
    // A negative bound falls back to the pressed column, and both ends are cut to the grid. The
    // selection made here holds marked cells, unlike one made by dragging.
    const int start = std::max(0, w.waveStart >= 0 ? w.waveStart : col);
    const int end = std::min(grid.cols() - 1, w.waveEnd >= 0 ? w.waveEnd : col);
    std::vector<int> cols;
    for (int k = start; k <= end; ++k) cols.push_back(k);
    setSelection(std::move(cols));
    std::optional<WaveConfig> record;
    // The record stays empty when the cell carries none, and the dialog then opens without an
    // existing wave.
    if (const CellExtras* e = grid.extras(rows::WAVE, col); e && e->waveConfig) record = WaveConfig::parse(*e->waveConfig);
    showWaveActionDialog(record);
    return;
  }
  // Import steps and the later cells of a stretch take no press.
  if (marked || c.has(cellflags::IMPORT_MARKER) || c.mark == Mark::ImportMarker) return;
  dragging_ = true;
  anchor_ = col;
  // With Shift the old selection survives the press itself and is replaced once the drag reaches
  // another column. Without Shift the pressed cell is selected at once.
  keepUntilMoved_ = mods.shift;
  if (!mods.shift) setSelection({col});
}

void WaveSelection::dragTo(int col) {
  if (!dragging_ || col < 0) return;
  // Once the pointer has left the anchor column the flag is cleared, so coming back to the anchor
  // selects that one cell.
  if (keepUntilMoved_ && col == anchor_) return;
  keepUntilMoved_ = false;
  selectBetween(anchor_, col);
}

// Marked cells are left out, so the result can have gaps: dragging from 10 to 15 across a wave on
// 12 and 13 selects 10, 11, 14 and 15. The range replaces the old selection and does not extend
// it.
void WaveSelection::selectBetween(int a, int b) {
  const Grid& grid = editor_.state().gridEls;
  const int lo = std::max(0, std::min(a, b)), hi = std::min(grid.cols() - 1, std::max(a, b));
  std::vector<int> cols;
  // The size is held at zero because hi can be below lo when both columns lie past the end of the
  // row; a negative number cast to size_t would ask for a huge reserve.
  cols.reserve(static_cast<std::size_t>(std::max(0, hi - lo + 1)));
  for (int k = lo; k <= hi; ++k)
    if (!isWaveCell(k)) cols.push_back(k);
  // Drag events within the same column give the same list, and skipping them avoids needless
  // redraws.
  if (cols != selected()) setSelection(std::move(cols));
}

// --- The dialog and its results ----------------------------------------------------

void WaveSelection::showWaveActionDialog(const std::optional<WaveConfig>& existing) {
  if (selected().empty()) {
    editor_.dialogs().customAlert(NO_WAVE_CELLS_MESSAGE);
    return;
  }
  // The recovery copy is taken before the dialog opens, but not while the song is playing.
  if (!editor_.state().isPlaying) editor_.host().saveRecoveryCopy();
  editor_.host().openWaveDialog(existing);
}

void WaveSelection::addWave(const WaveConfig& config) {
  Grid& grid = editor_.state().gridEls;
  const int start = config.startCol;
  if (!grid.contains(rows::WAVE, start)) return;
  // A wave of 1.2 s from column 40 spans 12 columns and ends at 51, or at the last column of a
  // shorter grid.
  const int end = std::min(grid.cols() - 1, start + config.spanColumns() - 1);
  EditTransaction tx = editor_.begin(EditKind::AddWave, "Add wave" + atTime(start));
  // Cells of this wave beyond its new end (an edited wave made shorter).
  std::vector<int> dropped;
  // The wave's old cells are recognised by their waveStart. If a wave on 20 to 34 is cut to ten
  // columns, end is 29 and 30 to 34 are dropped; the scan stops at the first cell that belongs
  // elsewhere.
  for (int c = end + 1; c < grid.cols(); ++c) {
    if (grid.wave(c).waveStart != start) break;
    dropped.push_back(c);
  }
  tx.reserve(dropped.size() + static_cast<std::size_t>(end - start + 1));
  for (int c : dropped) tx.touch(rows::WAVE, c);
  for (int c = start; c <= end; ++c) tx.touch(rows::WAVE, c);
  for (int c : dropped) clearWaveCell(grid, c);
  setWaveSpan(grid, start, end, config);
  // The span reaches over the dropped cells as well, so in that example it runs from 20 to 34 and
  // not just to the new end.
  tx.setSpan(start, dropped.empty() ? end : dropped.back());
  tx.previewAt(start);
  tx.commit();
  clearWaveSelection();
}

void WaveSelection::removeWaveMarking(int col) {
  Grid& grid = editor_.state().gridEls;
  if (!grid.contains(rows::WAVE, col)) return;
  // The bounds are worked out before any cell is cleared, since clearing removes the marking they
  // come from. Any cell of the stretch will do as col.
  const WaveCellData w = grid.wave(col);
  const int start = std::max(0, w.waveStart >= 0 ? w.waveStart : col);
  const int end = std::min(grid.cols() - 1, w.waveEnd >= 0 ? w.waveEnd : col);
  if (WaveAnimationAPI* waves = editor_.waves()) waves->stopWaveAnimation();
  EditTransaction tx = editor_.begin(EditKind::RemoveWave, "Remove wave" + atTime(start));
  tx.reserve(static_cast<std::size_t>(std::max(0, end - start + 1)));
  for (int c = start; c <= end; ++c) tx.touch(rows::WAVE, c);
  for (int c = start; c <= end; ++c) clearWaveCell(grid, c);
  tx.commit();
  clearWaveSelection();
  editor_.host().closeCtlReview();
  editor_.preview().updateDebugDisplay(start);
}

// The column must lie in the grid; press() has checked this before calling. Other cells of the
// stretch are not touched, and the column also leaves the selection if it was in it.
void WaveSelection::unmarkCell(int col) {
  EditTransaction tx = editor_.begin(EditKind::UnmarkWaveCell, "Unmark wave cell" + atTime(col));
  tx.touch(rows::WAVE, col);
  clearWaveCell(editor_.state().gridEls, col);
  tx.commit();
  auto cols = selected();
  if (std::erase(cols, col)) setSelection(std::move(cols));
}

// --- Imported sequences ------------------------------------------------------------

void WaveSelection::importSequence(std::function<void(bool)> done) {
  if (!picker_) return done(false);
  picker_->openFile({"CSV Files", "csv", "Import Sequence"}, [this, done](std::optional<std::string> path) {
    if (!path) return done(false);
    std::string error;
    // A missing file host is treated like an unreadable file, with the same message.
    std::optional<std::string> text = files_ ? files_->readText(*path, MAX_WAVE_CSV_BYTES, &error) : std::nullopt;
    if (!text) {
      editor_.dialogs().customAlert(std::string(WAVE_IMPORT_ERROR_PREFIX) + WAVE_FILE_UNREADABLE);
      return done(false);
    }
    done(importSequenceText(*text));
  });
}

bool WaveSelection::importSequenceText(const std::string& text) {
  WaveSequenceRead read = readWaveSequenceCsv(text);
  // A refused text returns before pending_ is changed, so an import already under way keeps its
  // sequence and its step.
  if (!read.sequence) {
    editor_.dialogs().customAlert(WAVE_IMPORT_ERROR_PREFIX + read.error);
    return false;
  }
  pending_ = std::move(read.sequence);
  currentStep_ = 0;
  editor_.host().waveStepBadgeChanged(stepBadgeText());
  editor_.dialogs().customAlert(WAVE_IMPORTED_MESSAGE);
  return true;
}

std::optional<std::string> WaveSelection::stepBadgeText() const {
  if (!importInProgress()) return std::nullopt;
  // currentStep_ counts from zero, so the first of twelve steps reads "1 of 12 Steps". After the
  // last step the badge disappears.
  return std::to_string(currentStep_ + 1) + " of " + std::to_string(pending_->totalSteps()) + " Steps";
}

void WaveSelection::applyNextStep(int col) {
  Grid& grid = editor_.state().gridEls;
  if (!importInProgress() || !grid.contains(rows::WAVE, col)) return;
  const Cell& c = grid.at(rows::WAVE, col);
  // A refused cell returns before the counter moves, so the same step waits for the next click.
  if (c.has(cellflags::IMPORT_MARKER) || c.mark == Mark::ImportMarker) return;
  const WaveSequenceStep& step = pending_->steps[static_cast<std::size_t>(currentStep_)];
  EditTransaction tx = editor_.begin(EditKind::WaveStep, "Wave step " + std::to_string(step.stepNumber) + atTime(col));
  tx.touch(rows::WAVE, col);
  setImportMarker(grid, col, step.stepNumber, step.ctlText());
  grid.at(rows::WAVE, col).shown = packColor(IMPORT_STEP_SHOWN);
  // The valves switch at once; the column's preview follows.
  for (const WaveStepCommand& cmd : step.commands)
    editor_.bus().post({{"type", "apply_ctl_command"},
                        {"source", "r25_import_sequence"},
                        {"target", "water"},
                        {"data", {{"address", cmd.address}, {"value", cmd.value}}}});
  tx.previewAt(col);
  tx.commit();
  // Advanced after the commit, because step refers to the current entry until then, and before the
  // badge text, which must show the step that comes next.
  ++currentStep_;
  editor_.host().waveStepBadgeChanged(stepBadgeText());
}

}  // namespace tival
