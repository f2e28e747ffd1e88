/*
 * Does the work behind the lighting and notes tools: the underline flags of the peacock row, the
 * Fireworks Sync value and the WATER header notes. A click asks the host for a dialog; the
 * dialog's text comes back through a submit method, which checks it and edits the grid inside a
 * transaction: begin, touch the cell, change it, commit. The underline is derived from the cell
 * colours alone, so it is recomputed without a transaction, at once or through the debouncer.
 */
#include "editor/CellTools.h"

#include <algorithm>

#include "document/CellOps.h"
#include "document/WaterRules.h"
#include "editor/Editor.h"
#include "ports/Dialogs.h"

namespace tival {
namespace {

bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

std::string trimmed(const std::string& text) {
  auto b = std::find_if_not(text.begin(), text.end(), isSpace);
  // For text of blanks only, b is the end and e the beginning, so the test below yields an empty
  // string instead of a reversed range.
  auto e = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
  return b < e ? std::string(b, e) : std::string();
}

}  // namespace

// --- Debouncer -------------------------------------------------------------------------

Debouncer::Debouncer(Scheduler& scheduler, double delayMs, std::function<void()> action)
    : scheduler_(scheduler), delayMs_(delayMs), action_(std::move(action)) {}

// The waiting callback holds this object's pointer, so it must not outlive it.
Debouncer::~Debouncer() { cancel(); }

void Debouncer::request() {
  cancel();
  timer_ = scheduler_.singleShot(delayMs_, [this] {
    // Cleared before the action runs, so pending() is already false inside it and the action may
    // request again.
    timer_ = 0;
    if (action_) action_();
  });
}

void Debouncer::cancel() {
  if (timer_ == 0) return;
  scheduler_.cancel(timer_);
  timer_ = 0;
}

// --- Peacock indicator -----------------------------------------------------------------

void updatePeacockLightsIndicators(State& state, int fromCol) {
  Grid& grid = state.gridEls;
  const int parentRow = state.peacockLightsRowIdx.parent >= 0 ? state.peacockLightsRowIdx.parent : rows::PEACOCK_LIGHTS;
  std::vector<const Cell*> children;
  for (int row : state.peacockLightsRowIdx.children)
    if (row >= 0 && row < grid.rows()) children.push_back(&grid.at(row, 0));
  const int cols = grid.cols();
  if (cols == 0) return;
  fromCol = std::clamp(fromCol, 0, cols);
  // Rows are contiguous, so each state follows its row in a straight walk.
  Cell* parent = &grid.at(parentRow, 0);
  // A cell marked ChildrenActive never sets the parent's state, whatever colour it carries.
  auto parentSets = [&](int c) { return parent[c].mark != Mark::ChildrenActive && hasColor(parent[c].color); };
  // The states on entering `fromCol`: each row's latest colour before it.
  bool parentOn = false;
  std::uint32_t childrenOn = 0;  // one bit per light
  // Walks back to the nearest cell that sets the state and stops there. With fromCol 0 neither
  // backward walk runs and everything starts off.
  for (int c = fromCol - 1; c >= 0; --c)
    if (parentSets(c)) {
      parentOn = colorRgb(parent[c].color) != 0;
      break;
    }
  for (std::size_t i = 0; i < children.size(); ++i)
    for (int c = fromCol - 1; c >= 0; --c)
      if (hasColor(children[i][c].color)) {
        if (colorRgb(children[i][c].color) != 0) childrenOn |= 1u << i;
        break;
      }
  for (int c = fromCol; c < cols; ++c) {
    Cell& p = parent[c];
    if (parentSets(c)) parentOn = colorRgb(p.color) != 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Cell& child = children[i][c];
      // A cell without a colour keeps the light's bit. A light red at column 3 and black at column
      // 6 is on in 3, 4 and 5 and off from 6.
      if (!hasColor(child.color)) continue;
      if (colorRgb(child.color) != 0) childrenOn |= 1u << i;
      else childrenOn &= ~(1u << i);
    }
    // Written in each column walked, on or off, so an underline left from earlier colours goes
    // away.
    p.set(cellflags::PEACOCK_LIT, parentOn || childrenOn != 0);
  }
}

// --- DMX value -------------------------------------------------------------------------

std::optional<int> parseDmxValue(const std::string& text) {
  const std::string t = trimmed(text);
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed either way: "+7" gives 7, "-0" gives 0, and "-5" is refused below.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const std::size_t firstDigit = i;
  long value = 0;
  // The cap keeps a long run of digits from overflowing while staying far above 255, so such input
  // is still refused.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) value = std::min(value * 10 + (t[i] - '0'), 100000L);
  if (i == firstDigit) return std::nullopt;
  if (negative && value != 0) return std::nullopt;
  if (value > 255) return std::nullopt;
  return static_cast<int>(value);
}

// --- Notes -----------------------------------------------------------------------------

std::vector<ColumnNote> columnNotes(const Grid& grid) {
  std::vector<ColumnNote> notes;
  if (grid.cols() == 0) return notes;
  const Cell* header = &grid.at(rows::WATER_HEADER, 0);
  for (int c = 0; c < grid.cols(); ++c) {
    if (header[c].mark != Mark::Note) continue;
    std::string text = noteText(grid, c);
    // Line breaks are removed, not replaced by blanks: two lines "a" and "b" become "ab".
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    notes.push_back({c, std::move(text)});
  }
  return notes;
}

// --- CellTools -------------------------------------------------------------------------

CellTools::CellTools(Editor& editor)
    : editor_(editor), state_(editor.state()), peacockUpdate_(editor.scheduler(), PEACOCK_UPDATE_DELAY_MS, [this] {
        updatePeacockLightsIndicators();
      }) {}

void CellTools::updatePeacockLightsIndicators() {
  // The qualifier is needed because the member of the same name hides the free function. The walk
  // covers the whole grid, from column 0.
  tival::updatePeacockLightsIndicators(state_);
  editor_.host().looksChanged();
}

void CellTools::openDmxDialog(int col) {
  const int row = rows::FIREWORKS_SYNC;
  if (!state_.gridEls.contains(row, col) || col == 0) return;
  const Cell& c = state_.gridEls.at(row, col);
  // Mark text counts as a value only under this flag; otherwise the dialog starts empty.
  const std::string current = c.has(cellflags::HAS_FIREWORKS) ? state_.gridEls.markText(row, col) : std::string();
  editor_.host().showDmxDialog(col, current);
}

bool CellTools::submitDmxValue(int col, const std::string& text) {
  const std::optional<int> value = parseDmxValue(text);
  if (!value) {
    editor_.dialogs().customAlert(DMX_VALUE_MESSAGE);
    return false;
  }
  EditTransaction tx = editor_.begin(EditKind::Dmx);
  tx.touch(rows::FIREWORKS_SYNC, col);
  // A refused value returns before the commit, so the transaction ends without one.
  if (!setFireworksValue(state_.gridEls, col, *value)) return false;
  tx.commit();
  return true;
}

void CellTools::noteClicked(int col) {
  if (state_.rangeSelection.active || !state_.gridEls.contains(rows::WATER_HEADER, col)) return;
  // A returned lyric is used as it is, untrimmed, and no dialog opens.
  if (std::optional<std::string> lyric = editor_.host().placeSelectedLyrics()) {
    setNoteText(col, *lyric);
    return;
  }
  editor_.host().showNoteDialog(col);
}

void CellTools::submitNote(int col, const std::string& text) {
  // Checked again because the text arrives in a separate call from the click that opened the
  // dialog.
  if (!state_.gridEls.contains(rows::WATER_HEADER, col)) return;
  setNoteText(col, trimmed(text));
}

void CellTools::setNoteText(int col, const std::string& text) {
  EditTransaction tx = editor_.begin(EditKind::Note);
  tx.touch(rows::WATER_HEADER, col);
  setNote(state_.gridEls, col, text);
  tx.commit();
}

}  // namespace tival
