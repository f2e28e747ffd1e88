/*
 * Runs the column-range operations of the editor: two timeline picks set a span, the span is
 * stored as JSON in `rangeSelection.copiedData`, and that one value feeds paste and export, while
 * import replaces it. Copy, export and paste modes share the state in `rangeSelection`, one
 * banner, one list of highlighted columns and one timer that ends a finished operation. A paste
 * goes from a pick through a confirmation to `applyRange`, which turns entries into queued steps
 * and commits them as one edit. The stored JSON may come from a file, so its bounds and positions
 * are checked again whenever it is used.
 */
#include "editor/RangeTransfer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document/CellOps.h"
#include "document/HostFS.h"
#include "editor/Editor.h"
#include "editor/PasteSteps.h"
#include "ports/Dialogs.h"
#include "ports/FilePicker.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

std::string columnsText(long long width) { return std::to_string(width) + " column(s)"; }

// The integer member `key`, or nothing when absent or not an integer.
std::optional<long long> intMember(const Json& object, const char* key) {
  // A number written as 4.0 is parsed as a floating-point value and counts as absent here, so
  // bounds and positions must be written as whole numbers.
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

// Both bounds are inclusive: columns 4 to 9 have a width of 6. `cells` points into the JSON the
// shape was read from, so a shape must be dropped once that JSON is replaced.
struct RangeShape {
  long long startCol = 0;
  long long endCol = 0;
  const Json* cells = nullptr;
  long long width() const { return endCol - startCol + 1; }
};

// Reads the bounds and the cell array without looking inside the entries; those are checked one at
// a time by `targetOf` and `applyRange`. An empty array still has a shape, so callers test for
// that themselves.
std::optional<RangeShape> shapeOf(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  auto cells = data.find("cells");
  const auto start = intMember(data, "startCol");
  const auto end = intMember(data, "endCol");
  if (cells == data.end() || !cells->is_array() || !start || !end || *end < *start) return std::nullopt;
  return RangeShape{*start, *end, &*cells};
}

// Target of a range entry pasted with `offset`; nothing when the entry has
// no integer position or the target is outside the grid.
std::optional<CellPos> targetOf(const State& state, const Json& entry, long long offset) {
  if (!entry.is_object()) return std::nullopt;
  const auto row = intMember(entry, "row");
  const auto col = intMember(entry, "col");
  if (!row || !col) return std::nullopt;
  // Only the column moves; an entry returns to the row it was copied from. The limits are tested
  // in `long long` before narrowing, so a huge number from a file cannot wrap into a valid `int`
  // index.
  const long long target = *col + offset;
  if (*row < 0 || *row >= state.gridEls.rows() || target < 0 || target >= state.gridEls.cols()) return std::nullopt;
  return CellPos{static_cast<int>(*row), static_cast<int>(target)};
}

}  // namespace

RangeTransfer::RangeTransfer(Editor& editor, FilePicker* picker, HostFS* files)
    : editor_(editor),
      state_(editor.state()),
      dialogs_(editor.dialogs()),
      scheduler_(editor.scheduler()),
      picker_(picker),
      files_(files) {}

// The pending callback captures `this`, so it must not fire after the object is gone.
RangeTransfer::~RangeTransfer() { cancelTimer(); }

void RangeTransfer::setBanner(std::optional<std::string> text) {
  banner_ = std::move(text);
  editor_.host().rangeBannerChanged(banner_);
}

void RangeTransfer::highlight(int c0, int c1) {
  Grid& grid = state_.gridEls;
  c0 = std::max(c0, 0);
  c1 = std::min(c1, grid.cols() - 1);
  for (int c = c0; c <= c1; ++c) {
    // Columns are flagged whole, so row 0 answers for the column. Skipping flagged ones keeps
    // `highlighted_` free of duplicates when the start column is highlighted again as part of the
    // full span.
    if (grid.at(0, c).has(cellflags::RANGE_HIGHLIGHT)) continue;
    for (int r = 0; r < grid.rows(); ++r) grid.at(r, c).set(cellflags::RANGE_HIGHLIGHT);
    highlighted_.push_back(c);
  }
  editor_.host().looksChanged();
}

void RangeTransfer::clearHighlights() {
  Grid& grid = state_.gridEls;
  // A remembered column may lie outside the grid if the grid has become narrower since, hence the
  // bound check.
  for (int c : highlighted_)
    if (c < grid.cols())
      for (int r = 0; r < grid.rows(); ++r) grid.at(r, c).set(cellflags::RANGE_HIGHLIGHT, false);
  const bool hadAny = !highlighted_.empty();
  highlighted_.clear();
  if (hadAny) editor_.host().looksChanged();
}

void RangeTransfer::cancelTimer() {
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
}

void RangeTransfer::later(double delayMs, std::function<void()> f) {
  // There is one timer slot: scheduling a new action drops the pending one.
  cancelTimer();
  timer_ = scheduler_.singleShot(delayMs, [this, f = std::move(f)] {
    // The id is reset before `f` runs, because `f` may call `cancelRangeMode`, which would
    // otherwise cancel a timer that has already fired.
    timer_ = 0;
    f();
  });
}

bool RangeTransfer::hasRangeData() const {
  const Json& data = state_.rangeSelection.copiedData;
  auto shape = shapeOf(data);
  return shape && !shape->cells->empty();
}

void RangeTransfer::cancelRangeMode() {
  // A pending "done" timer of an earlier operation must not end a mode
  // started after it.
  cancelTimer();
  // `copiedData` is left alone on purpose: a copied range has to outlive its mode, and the delayed
  // export ends the mode before it writes that data.
  RangeSelection& r = state_.rangeSelection;
  r.active = false;
  r.mode = RangeMode::None;
  r.step = RangeStep::Start;
  r.startCol = -1;
  r.endCol = -1;
  isClosing_ = false;
  clearHighlights();
  setBanner(std::nullopt);
}

void RangeTransfer::startRangeCopyMode() {
  cancelRangeMode();
  state_.rangeSelection.active = true;
  state_.rangeSelection.mode = RangeMode::Copy;
  setBanner("Range Copy Mode: Click timeline to select start column");
}

void RangeTransfer::startRangeExportMode() {
  cancelRangeMode();
  state_.rangeSelection.active = true;
  state_.rangeSelection.mode = RangeMode::Export;
  setBanner("Range Export: Click timeline to select start column.");
}

void RangeTransfer::startRangePasteMode() {
  // Tested before `cancelRangeMode`, so a request with nothing to paste leaves a running mode as
  // it is. The width read below also relies on this test having found a shape.
  if (!hasRangeData()) {
    dialogs_.customAlert(NO_RANGE_TO_PASTE_MESSAGE);
    return;
  }
  cancelRangeMode();
  state_.rangeSelection.active = true;
  state_.rangeSelection.mode = RangeMode::Paste;
  const long long width = shapeOf(state_.rangeSelection.copiedData)->width();
  setBanner("Range Paste Mode: Click timeline to paste " + columnsText(width) + ". Press Escape to cancel.");
}

void RangeTransfer::startRangeImportMode() {
  if (!picker_) return;
  picker_->openJsonFile([this](std::optional<std::string> path) {
    if (path) importRangeFile(*path);
  });
}

bool RangeTransfer::handleTimelineClick(int col) {
  RangeSelection& r = state_.rangeSelection;
  // Picks are not taken while a finished operation waits for its timer or a confirmation is open;
  // otherwise a second pick could start another paste on top of the first.
  if (!r.active || isClosing_ || isConfirming_) return false;
  if (col < 0 || col >= state_.gridEls.cols()) return false;
  const bool isExport = r.mode == RangeMode::Export;
  if (r.mode == RangeMode::Copy || isExport) {
    if (r.step == RangeStep::Start) {
      r.startCol = col;
      r.step = RangeStep::End;
      highlight(col, col);
      setBanner(std::string(isExport ? "Export Start" : "Start") + ": Column " + std::to_string(col) +
                ". Click timeline to select end column.");
      return true;
    }
    r.endCol = col;
    // The picks may come in either order: 9 and then 4 gives columns 4 to 9, six in all.
    const int c0 = std::min(r.startCol, r.endCol), c1 = std::max(r.startCol, r.endCol);
    highlight(c0, c1);
    copyRange(c0, c1);
    isClosing_ = true;
    const std::string width = columnsText(c1 - c0 + 1);
    if (isExport) {
      setBanner("Exporting " + width + "...");
      // The export reads what `copyRange` has just stored, so exporting also replaces the range
      // clipboard. The mode is closed first, which removes highlights and banner before the save
      // dialog is requested.
      later(EXPORT_DELAY_MS, [this] {
        cancelRangeMode();
        exportRange();
      });
    } else {
      setBanner("Copied " + width + ". Use Paste Range to paste.");
      later(COPY_DONE_DELAY_MS, [this] { cancelRangeMode(); });
    }
    return true;
  }
  if (r.mode == RangeMode::Paste) {
    pasteRangeAt(col);
    return true;
  }
  return false;
}

void RangeTransfer::copyRange(int a, int b) {
  const Grid& grid = state_.gridEls;
  if (grid.empty()) return;
  const int c0 = std::clamp(std::min(a, b), 0, grid.cols() - 1);
  const int c1 = std::clamp(std::max(a, b), 0, grid.cols() - 1);
  Json cells = Json::array();
  for (int row = 0; row < grid.rows(); ++row) {
    // The marker in column 0 stands for the whole row, so none of the row's cells are copied.
    if (grid.at(row, 0).has(cellflags::IMPORT_MARKER)) continue;
    for (int col = c0; col <= c1; ++col) {
      // The first description that fits wins: a parent entry, then a wave entry on the Wave row,
      // then water or light. A parent cell is therefore not reduced to its plain colour.
      Json kind = paste::parentEntry(state_, row, col, false);
      if (kind.is_null() && row == rows::WAVE) kind = paste::waveEntry(state_, col);
      if (kind.is_null()) {
        const Cell& cell = grid.at(row, col);
        if (isWaterRow(row)) {
          if (cell.hasWater()) kind = Json{{"type", "water"}, {"value", cell.water()}};
        } else if (auto color = paste::cellColorText(state_, row, col)) {
          kind = Json{{"type", "light"}, {"color", *color}};
        }
      }
      // Empty cells get no entry, so pasting the range leaves the cells opposite its gaps
      // unchanged. The rectangular clipboard in `sel` differs: it stores nulls, which clear their
      // targets.
      if (kind.is_null()) continue;
      Json entry = Json::object();
      entry["row"] = row;
      entry["col"] = col;
      for (auto& [key, value] : kind.items()) entry[key] = value;
      cells.push_back(std::move(entry));
    }
  }
  Json data = Json::object();
  data["startCol"] = c0;
  data["endCol"] = c1;
  data["cells"] = std::move(cells);
  state_.rangeSelection.copiedData = std::move(data);
}

void RangeTransfer::pasteRangeAt(int col, std::function<void(bool)> done) {
  auto finish = [&done](bool pasted) {
    if (done) done(pasted);
  };
  const auto shape = shapeOf(state_.rangeSelection.copiedData);
  const Grid& grid = state_.gridEls;
  if (!shape || shape->cells->empty()) {
    dialogs_.customAlert(NO_RANGE_TO_PASTE_MESSAGE);
    return finish(false);
  }
  const int lastCol = grid.cols() - 1;
  // The range must fit completely and is never cut off. With a width of 6 and a last column of 99,
  // column 94 is accepted (94 + 6 - 1 = 99) and 95 is refused.
  if (col < 0 || col + shape->width() - 1 > lastCol) {
    dialogs_.customAlert("Cannot paste range: would extend beyond column " + std::to_string(lastCol));
    return finish(false);
  }
  // A range copied from column 4 and pasted at 20 has an offset of 16, so an entry from column 6
  // lands in column 22.
  const long long offset = col - shape->startCol;
  int overwritten = 0;
  for (const Json& entry : *shape->cells) {
    auto target = targetOf(state_, entry, offset);
    if (!target) continue;
    const Cell& c = grid.at(target->row, target->col);
    // Counts entries whose own target already holds water or a colour. The number only words the
    // question; it does not affect what is written.
    if (c.hasWater() || hasColor(c.shown) || hasColor(c.color)) ++overwritten;
  }
  const int c1 = static_cast<int>(col + shape->width() - 1);
  highlight(col, c1);
  const std::string question =
      overwritten > 0 ? "This will overwrite " + std::to_string(overwritten) + " existing cell(s). Continue?"
                      : "Paste " + std::to_string(shape->cells->size()) + " cell(s) across " +
                            columnsText(shape->width()) + "?";
  // Set before the dialog opens, since the answer may arrive during the call or later. After a
  // refusal only the highlight goes; the mode stays active, so another column can be picked.
  isConfirming_ = true;
  dialogs_.customConfirm(question, [this, col, done = std::move(done)](bool accepted) {
    isConfirming_ = false;
    const int steps = accepted ? applyRange(col) : 0;
    if (steps == 0) clearHighlights();
    if (done) done(steps > 0);
  });
}

int RangeTransfer::applyRange(int col) {
  // The shape is read afresh because the clipboard may have been replaced while the question was
  // open; a shape kept from before would point into the old JSON.
  const auto shape = shapeOf(state_.rangeSelection.copiedData);
  if (!shape) return 0;
  const long long offset = col - shape->startCol;
  paste::Queue q;
  for (const Json& entry : *shape->cells) {
    auto target = targetOf(state_, entry, offset);
    // Unusable entries are skipped one by one, so a damaged entry in a file does not stop the
    // others from being pasted.
    if (!target || !paste::targetWritable(state_, target->row, target->col)) continue;
    auto type = entry.find("type");
    if (type == entry.end() || !type->is_string()) continue;
    const std::string& kind = type->get_ref<const std::string&>();
    const int row = target->row, c = target->col;
    // Types not named here are ignored, among them the `import` and `gradient` entries that
    // `sel::pasteClip` accepts.
    if (kind == "wave") paste::queueWave(state_, q, entry, row, c);
    else if (kind == "water") paste::queueWater(state_, q, entry, row, c);
    else if (kind == "light") {
      if (!isWaterRow(row)) paste::queueLight(state_, q, entry, row, c);
    } else if (kind == "module-parent-with-children" || kind == "peacock-parent-with-children" ||
               kind == "lighting-parent-with-children")
      paste::queueParent(state_, q, entry, row, c);
  }
  if (q.steps.empty()) return 0;
  const int n = paste::commit(editor_, q, EditKind::PasteRange, "Paste Range");
  if (state_.rangeSelection.mode == RangeMode::Paste) {
    isClosing_ = true;
    setBanner("Range pasted successfully!");
    later(PASTE_DONE_DELAY_MS, [this] { cancelRangeMode(); });
  }
  return n;
}

std::string RangeTransfer::rangeFileText(const Json& data) { return documentText(data); }

std::string RangeTransfer::defaultExportName() const {
  const std::string base = files_ && files_->currentAudioPath ? HostFS::getBasename(*files_->currentAudioPath) : "RangeExport";
  return base + "-RangeExport.json";
}

void RangeTransfer::exportRange() {
  if (!hasRangeData()) {
    dialogs_.customAlert(NO_RANGE_TO_EXPORT_MESSAGE);
    return;
  }
  if (!picker_) return;
  picker_->saveJsonFile(defaultExportName(), [this](std::optional<std::string> path) {
    if (!path) return;
    std::string error;
    // `error` stays empty when there is no `files_`, which is why the message has a fallback text.
    if (files_ && files_->writeText(*path, rangeFileText(state_.rangeSelection.copiedData), &error))
      dialogs_.customAlert("Range exported to:\n" + *path);
    else
      dialogs_.customAlert("Export error: " + (error.empty() ? std::string("unknown error") : error));
  });
}

void RangeTransfer::importRangeFile(const std::string& path) {
  // This initial text is what the user sees when there is no `files_` to read with.
  std::string error = "no file access";
  const auto text = files_ ? files_->readText(path, MAX_RANGE_FILE_BYTES, &error) : std::nullopt;
  if (!text) {
    dialogs_.customAlert("Import error: " + error);
    return;
  }
  importRangeText(*text);
}

bool RangeTransfer::importRangeText(const std::string& text) {
  // `importRangeFile` already passes this limit to the read, but text can also be handed in
  // directly, so it is tested here before parsing.
  if (text.size() > MAX_RANGE_FILE_BYTES) {
    dialogs_.customAlert("Import error: file is too large (" + sizeText(text.size()) + "; the limit is " +
                         sizeText(MAX_RANGE_FILE_BYTES) + ")");
    return false;
  }
  auto parsed = parseDocumentJson(text);
  if (!parsed) {
    dialogs_.customAlert(INVALID_RANGE_FILE_MESSAGE);
    return false;
  }
  // `find` is called only on an object; for any other JSON value the type test decides. Missing
  // cells and bad bounds get different messages.
  auto cells = parsed->is_object() ? parsed->find("cells") : parsed->end();
  if (!parsed->is_object() || cells == parsed->end() || !cells->is_array()) {
    dialogs_.customAlert(RANGE_FILE_WITHOUT_CELLS_MESSAGE);
    return false;
  }
  // Without whole-number bounds in order there is no width to paste.
  if (!shapeOf(*parsed)) {
    dialogs_.customAlert(INVALID_RANGE_FILE_MESSAGE);
    return false;
  }
  // The old clipboard is replaced only after all checks, so refused text leaves it intact. An
  // empty `cells` array passes them, and `startRangePasteMode` then shows its alert instead of
  // entering the mode.
  state_.rangeSelection.copiedData = std::move(*parsed);
  startRangePasteMode();
  return true;
}

}  // namespace tival
