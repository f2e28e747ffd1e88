/*
 * Writes colours, gradients, waves, sweep values, reset marks and notes into the grid's cell
 * records. A cell's `color` is its explicit value and `shown` is what it displays; bulkier data
 * sits in extras, which the clearing code empties and then offers to `dropExtrasIfEmpty`. Painting
 * runs from `paintCell` through the colour write and cache invalidation to the group heads above.
 * Sweep values are stored per row first; the Sweep Controls row is derived from them, so
 * `updateSweepSummary` and `refreshSweepingIndicator` must run after such edits.
 */
#include "document/CellOps.h"

#include <algorithm>

#include "colour/CrayonColors.h"
#include "ctl/CtlTables.h"
#include "document/CommandCache.h"

namespace tival {
namespace {

constexpr std::uint32_t CHILDREN_ACTIVE_BACKGROUND = 0x009051;
constexpr size_t NOTE_MAX_CHARS = 50;
constexpr size_t NOTE_LINE_CHARS = 30;

// The colour a cell holds for the group rules: its value, else what it shows.
PackedColor effectiveColor(const Cell& c) { return hasColor(c.color) ? c.color : c.shown; }
// Black is a colour but not an active one: a child painted 0x000000 passes `hasColor` yet does not
// light its group head.
bool isActive(const Cell& c) {
  const PackedColor e = effectiveColor(c);
  return hasColor(e) && colorRgb(e) != 0;
}

// The background goes into `shown` only and the explicit value is dropped, so the indicator is not
// mistaken for a colour the head itself holds.
void showChildrenActive(Grid& grid, int row, int col) {
  Cell& p = grid.at(row, col);
  p.color = 0;
  p.mark = Mark::ChildrenActive;
  p.shown = packColor(CHILDREN_ACTIVE_BACKGROUND);
}

// Splits UTF-8 text into code points so notes are cut between characters,
// never inside one (a cut character would make the saved file unreadable).
std::vector<std::string> codePoints(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray
    // continuation byte or invalid lead counts as one byte, so the loop moves on through malformed
    // text.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + len > text.size()) len = text.size() - i;
    out.push_back(text.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace

void setCellColorWithTooltip(Grid& grid, int row, int col, std::uint32_t rgb) {
  Cell& c = grid.at(row, col);
  c.color = packColor(rgb);
  c.shown = packColor(rgb);
  // The naming tooltip follows from the colour (Grid::tooltip); storing it
  // per cell would cost a text for each of hundreds of thousands of cells.
  if (c.has(cellflags::HAS_EXTRAS)) grid.setTooltip(row, col, "");
}

bool paintCell(State& state, CommandCache* cache, int row, int col, std::uint32_t rgb) {
  Grid& grid = state.gridEls;
  if (!grid.contains(row, col) || col == 0 || !isLightRow(row)) return false;
  Cell& cell = grid.at(row, col);
  // Has to come before the paint, which overwrites the old shown colour compared here. If columns
  // 5 and 6 show red and only 5 holds it as a value, painting 5 blue first makes red explicit on
  // 6. A neighbour showing nothing stays empty.
  if (hasColor(cell.shown) && colorRgb(cell.shown) != rgb && col + 1 < grid.cols()) {
    Cell& right = grid.at(row, col + 1);
    if (hasColor(right.shown)) right.color = right.shown;
  }
  setCellColorWithTooltip(grid, row, col, rgb);
  cell.set(cellflags::GRADIENT_EDGE, false);
  // A leftover mark would let a later `updateGroupParents` take the painted head for an indicator
  // and, in a plain group, wipe its colour.
  if (cell.mark == Mark::ChildrenActive) cell.mark = Mark::None;
  if (cache) cache->invalidateFrom(col);
  // Runs after the paint because the group check reads the child's new colour.
  if (rowSpec(row).kind == RowKind::LightChild) updateGroupParents(state, col);
  return true;
}

void clearCellColor(Grid& grid, int row, int col) {
  Cell& c = grid.at(row, col);
  c.color = 0;
  c.shown = 0;
  c.set(cellflags::GRADIENT_EDGE | cellflags::HATCH, false);
  if (c.mark == Mark::ChildrenActive) c.mark = Mark::None;
  if (c.has(cellflags::HAS_EXTRAS)) {
    CellExtras& e = grid.extrasFor(row, col);
    e.gradient.reset();
    e.gradientRole = GradientRole::None;
    e.tooltip.clear();
    grid.dropExtrasIfEmpty(row, col);
  }
}

void updateGroupParents(State& state, int col) {
  // During an import the heads stay as they are until a call made after the flag is cleared.
  if (state.isImportingFountain) return;
  Grid& grid = state.gridEls;
  if (col < 0 || col >= grid.cols()) return;
  for (int head = 0; head < ROW_COUNT; ++head) {
    if (rowSpec(head).kind != RowKind::LightGroup) continue;
    bool anyChildActive = false;
    // Children must sit in consecutive rows right below their head: the scan stops at the first
    // row with another parent.
    for (int r = head + 1; r < ROW_COUNT && rowSpec(r).parent == head; ++r)
      anyChildActive |= isActive(grid.at(r, col));
    Cell& p = grid.at(head, col);
    const bool hasOwnColor = hasColor(p.color) && colorRgb(p.color) != 0;
    // These two heads give way to the indicator even when they hold a colour, and go blank when
    // their last active child ends. Other heads with a colour of their own other than black keep
    // it.
    const bool isPlainGroup = head == rows::SPOUT_HELIX_LIGHTS || head == rows::DOVE_LIGHTS;
    if (anyChildActive) {
      if (p.has(cellflags::GRADIENT_EDGE)) continue;
      if (!isPlainGroup && hasOwnColor) continue;
      showChildrenActive(grid, head, col);
    } else if (p.mark == Mark::ChildrenActive) {
      p.mark = Mark::None;
      p.shown = isPlainGroup ? 0 : p.color;
    }
  }
}

void updateParentTransitions(State& state, int c0, int c1) {
  Grid& grid = state.gridEls;
  c0 = std::max(c0, 0);
  c1 = std::min(c1, grid.cols() - 1);
  for (int n = 0; n < 7; ++n) {
    // Each module takes three rows, a head and two children: n = 2 gives `MODULE_1` + 6, with
    // children at + 7 and + 8.
    const int head = rows::MODULE_1 + 3 * n;
    int last = -1;
    // Walks backwards to the last active column. With children active in 5 to 8 and a range of 4
    // to 10, `last` is 8 and the head is re-sent at 9.
    for (int c = c1; c >= c0 && last < 0; --c)
      if (isActive(grid.at(head + 1, c)) || isActive(grid.at(head + 2, c))) last = c;
    if (last < 0 || last + 1 >= grid.cols()) continue;
    Cell& next = grid.at(head, last + 1);
    // The mark means children are still active here, so the run goes on past c1 and has not ended.
    // This relies on `updateGroupParents` having run for that column.
    if (next.mark == Mark::ChildrenActive) continue;
    const PackedColor e = effectiveColor(next);
    if (hasColor(e)) next.color = e;
  }
}

void setGradientSpan(Grid& grid, int row, int startCol, const GradientData& data) {
  if (!grid.contains(row, startCol) || data.count <= 0) return;
  // A count of 4 from column 10 covers 10 to 13; in a grid of 12 columns it stops at 11, which
  // then gets the End role. The stored data keeps its full count.
  const int end = std::min(grid.cols() - 1, startCol + data.count - 1);
  for (int c = startCol; c <= end; ++c) {
    CellExtras& e = grid.extrasFor(row, c);
    // Start is tested first, so a span of one cell is a Start without an End.
    e.gradientRole = c == startCol ? GradientRole::Start : c == end ? GradientRole::End : GradientRole::Middle;
    grid.at(row, c).set(cellflags::GRADIENT_EDGE);
  }
  grid.extrasFor(row, startCol).gradient = data;
}

void setWaveSpanText(Grid& grid, int startCol, int endCol, const std::string& configText) {
  startCol = std::max(startCol, 0);
  endCol = std::min(endCol, grid.cols() - 1);
  if (startCol > endCol) return;
  // All cells of the span point at one string, so a long wave does not repeat its text per column.
  auto shared = std::make_shared<const std::string>(configText);
  for (int c = startCol; c <= endCol; ++c) setWaveCell(grid, c, startCol, endCol, shared);
}

// Does no range check: `col` must be a valid Wave row column, as the clamping in `setWaveSpanText`
// ensures.
void setWaveCell(Grid& grid, int col, int startCol, int endCol, std::shared_ptr<const std::string> configText) {
  Cell& cell = grid.at(rows::WAVE, col);
  cell.set(cellflags::WAVE_MARKED);
  cell.set(cellflags::WAVE_START, col == startCol);
  cell.mark = col == startCol ? Mark::WaveStart : Mark::None;
  grid.wave(col).waveStart = startCol;
  grid.wave(col).waveEnd = endCol;
  grid.extrasFor(rows::WAVE, col).waveConfig = std::move(configText);
}

void setWaveSpan(Grid& grid, int startCol, int endCol, const WaveConfig& config) {
  setWaveSpanText(grid, startCol, endCol, config.toText());
}

void clearWaveCell(Grid& grid, int col) {
  if (!grid.contains(rows::WAVE, col)) return;
  Cell& cell = grid.at(rows::WAVE, col);
  cell.set(cellflags::WAVE_MARKED | cellflags::WAVE_START, false);
  if (cell.mark == Mark::WaveStart) cell.mark = Mark::None;
  // A wave and an import marker can share a cell; the marker's grey stays when only the wave is
  // removed.
  if (!cell.has(cellflags::IMPORT_MARKER)) cell.shown = 0;
  grid.wave(col).waveStart = -1;
  grid.wave(col).waveEnd = -1;
  if (cell.has(cellflags::HAS_EXTRAS)) {
    grid.extrasFor(rows::WAVE, col).waveConfig.reset();
    grid.dropExtrasIfEmpty(rows::WAVE, col);
  }
}

void clearImportMarker(Grid& grid, int col) {
  if (!grid.contains(rows::WAVE, col)) return;
  Cell& cell = grid.at(rows::WAVE, col);
  cell.set(cellflags::IMPORT_MARKER, false);
  // Only the marker's own mark is removed, so a "W" on the same cell survives, as do the wave
  // record and span.
  if (cell.mark == Mark::ImportMarker) cell.mark = Mark::None;
  cell.shown = 0;
  grid.wave(col).importStep = -1;
  if (cell.has(cellflags::HAS_EXTRAS)) {
    grid.extrasFor(rows::WAVE, col).waveCtl.clear();
    grid.dropExtrasIfEmpty(rows::WAVE, col);
  }
}

void setImportMarker(Grid& grid, int col, int step, const std::string& waveCtl) {
  if (!grid.contains(rows::WAVE, col)) return;
  Cell& cell = grid.at(rows::WAVE, col);
  cell.set(cellflags::IMPORT_MARKER);
  cell.mark = Mark::ImportMarker;
  cell.shown = packColor(gridcolors::IMPORT_MARKER);
  grid.wave(col).importStep = step;
  grid.extrasFor(rows::WAVE, col).waveCtl = waveCtl;
}

bool setSweepValue(Grid& grid, int row, int col, char value) {
  if (!grid.contains(row, col)) return false;
  // Filling the tooltip doubles as the domain check: a value without a name for its row falls
  // through to the refusal before the cell is touched.
  std::string tip;
  if (row == rows::SPEED && speedName(value)) tip = std::string(*speedName(value));
  else if (row == rows::DIRECTION && (value == 'T' || value == 'O')) tip = value == 'T' ? "Together" : "Opposed";
  else if (row == rows::DISTANCE && (value == 'S' || value == 'L')) tip = value == 'S' ? "Short" : "Long";
  else return false;
  Cell& c = grid.at(row, col);
  c.sweep = value;
  c.mark = Mark::SweepValue;
  grid.setTooltip(row, col, tip);
  return true;
}

void clearSweepValue(Grid& grid, int row, int col) {
  if (!grid.contains(row, col)) return;
  Cell& c = grid.at(row, col);
  if (!c.sweep) return;
  c.sweep = 0;
  if (c.mark == Mark::SweepValue) c.mark = Mark::None;
  if (col != 0) grid.setTooltip(row, col, "");
}

void updateSweepSummary(Grid& grid, int col) {
  if (!grid.contains(rows::SWEEP_CONTROLS, col)) return;
  Cell& head = grid.at(rows::SWEEP_CONTROLS, col);
  const char sp = grid.at(rows::SPEED, col).sweep;
  const char dir = grid.at(rows::DIRECTION, col).sweep;
  const char dist = grid.at(rows::DISTANCE, col).sweep;
  if (!sp && !dir && !dist) {
    // Only a mark set by this summary is taken back; a head with another mark keeps it and its
    // tooltip.
    if (head.mark == Mark::SweepsSet) {
      head.mark = Mark::None;
      if (col != 0) grid.setTooltip(rows::SWEEP_CONTROLS, col, "");
    }
    return;
  }
  std::string tip;
  auto add = [&tip](const std::string& part) { tip += (tip.empty() ? "" : ", ") + part; };
  if (sp) add(std::string("Speed=") + sp + " (" + std::string(speedName(sp).value_or("?")) + ")");
  if (dir) add(std::string("Direction=") + dir + (dir == 'T' ? " (Together)" : " (Opposed)"));
  if (dist) add(std::string("Distance=") + dist + (dist == 'S' ? " (Short)" : " (Long)"));
  head.mark = Mark::SweepsSet;
  grid.setTooltip(rows::SWEEP_CONTROLS, col, tip);
}

void refreshSweepingIndicator(State& state) {
  Grid& grid = state.gridEls;
  const int cols = grid.cols();
  // Without columns there is no cell 0 to take the address of below.
  if (cols == 0) return;
  // Both rows are contiguous in memory, so this is a straight walk.
  const Cell* speedRow = &grid.at(rows::SPEED, 0);
  Cell* headRow = &grid.at(rows::SWEEP_CONTROLS, 0);
  // Carried from column to column, since a Speed value holds until the next one. Speed 3 at column
  // 4 and 0 at column 9 mark columns 4 to 8.
  bool sweeping = false;
  for (int c = 0; c < cols; ++c) {
    // A Speed value that is not a number counts as 0.
    if (const char sp = speedRow[c].sweep) sweeping = sp > '0' && sp <= '9';
    headRow[c].set(cellflags::SWEEPING, sweeping);
  }
}

void refreshSweepSummaries(State& state) {
  Grid& grid = state.gridEls;
  for (int c = 0; c < grid.cols(); ++c) updateSweepSummary(grid, c);
  refreshSweepingIndicator(state);
}

void setResetMark(Grid& grid, int col, bool on) {
  if (!grid.contains(rows::RESET_FOUNTAIN, col)) return;
  Cell& c = grid.at(rows::RESET_FOUNTAIN, col);
  c.set(cellflags::RESET_MARK, on);
  c.mark = on ? Mark::Reset : Mark::None;
  c.shown = on ? packColor(gridcolors::RESET_MARK) : 0;
}

void setNote(Grid& grid, int col, const std::string& text) {
  if (!grid.contains(rows::WATER_HEADER, col)) return;
  std::vector<std::string> chars;
  for (auto& ch : codePoints(text))
    if (ch != "\n") chars.push_back(std::move(ch));
  // The limit counts code points, not bytes, and is applied before the line break is added.
  if (chars.size() > NOTE_MAX_CHARS) chars.resize(NOTE_MAX_CHARS);
  std::string stored;
  for (size_t i = 0; i < chars.size(); ++i) {
    // Incoming line breaks were removed above, so saving a stored note again puts the break in the
    // same place. 45 characters become 30 and 15; exactly 30 get no break.
    if (i == NOTE_LINE_CHARS) stored += '\n';
    stored += chars[i];
  }
  Cell& c = grid.at(rows::WATER_HEADER, col);
  // Text made only of line breaks also ends up here and removes the note.
  if (stored.empty()) {
    if (c.mark == Mark::Note) c.mark = Mark::None;
    if (c.has(cellflags::HAS_EXTRAS)) {
      CellExtras& e = grid.extrasFor(rows::WATER_HEADER, col);
      e.note.clear();
      e.tooltip.clear();
      grid.dropExtrasIfEmpty(rows::WATER_HEADER, col);
    }
    return;
  }
  c.mark = Mark::Note;
  CellExtras& e = grid.extrasFor(rows::WATER_HEADER, col);
  e.note = stored;
  e.tooltip = stored;
}

std::string noteText(const Grid& grid, int col) {
  const CellExtras* e = grid.extras(rows::WATER_HEADER, col);
  return e ? e->note : std::string();
}

}  // namespace tival
