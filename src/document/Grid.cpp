/*
 * Keeps the show as one flat block of cells, row after row, with rarer texts and records in a hash
 * map and wave spans in a per-column vector. A cell's HAS_EXTRAS flag says whether the map is
 * worth searching, so flag and entry change together, through extrasFor and dropExtrasIfEmpty. Map
 * keys are cell indexes that depend on the column count, so cells, extras and count are replaced
 * or moved as one.
 */
#include "document/Grid.h"

#include <utility>

#include "colour/CrayonColors.h"

#include <cstdio>
#include <new>

namespace tival {

std::string formatColor(std::uint32_t rgb) {
  // Seven characters and the closing null fill the buffer exactly; the mask cuts a value such as
  // 0xFF22C55E to "#22C55E".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFFu);
  return buf;
}

void Grid::reset(int cellCols) {
  cols_ = cellCols < 0 ? 0 : cellCols;
  const std::size_t count = static_cast<std::size_t>(ROW_COUNT) * static_cast<std::size_t>(cols_);
  // calloc hands out zeroed pages lazily, and all-zero is the empty cell, so a
  // one-hour grid is ready without touching its memory.
  Cell* raw = static_cast<Cell*>(std::calloc(count == 0 ? 1 : count, sizeof(Cell)));
  // A grid without columns still asks for one cell, because calloc may answer a zero size with
  // null, which would be taken here for lack of memory.
  if (!raw) throw std::bad_alloc();
  cells_.reset(raw);
  extras_.clear();
  wave_.assign(static_cast<std::size_t>(cols_), WaveCellData{});
  for (int r = 0; r < ROW_COUNT; ++r) {
    categoryOpen_[r] = false;
    groupOpen_[r] = false;
  }
}

const CellExtras* Grid::extras(int row, int col) const {
  if (!at(row, col).has(cellflags::HAS_EXTRAS)) return nullptr;
  auto it = extras_.find(key(row, col));
  return it == extras_.end() ? nullptr : &it->second;
}

CellExtras& Grid::extrasFor(int row, int col) {
  at(row, col).set(cellflags::HAS_EXTRAS);
  return extras_[key(row, col)];
}

// Leaves `other` without columns or cells, so it needs a reset before it is used again. The
// extras' keys stay right because the column count they were computed with moves along.
void Grid::takeCellsFrom(Grid& other) {
  cols_ = std::exchange(other.cols_, 0);
  cells_ = std::move(other.cells_);
  extras_ = std::move(other.extras_);
  wave_ = std::move(other.wave_);
  other.extras_.clear();
  other.wave_.clear();
}

// Meant to run after a field is cleared: an entry that still holds, say, a note stays, and its
// flag with it.
void Grid::dropExtrasIfEmpty(int row, int col) {
  auto it = extras_.find(key(row, col));
  if (it != extras_.end() && it->second.empty()) {
    extras_.erase(it);
    at(row, col).set(cellflags::HAS_EXTRAS, false);
  }
}

std::optional<std::string> Grid::color(int row, int col) const {
  const Cell& c = at(row, col);
  if (!hasColor(c.color)) return std::nullopt;
  return formatColor(colorRgb(c.color));
}

std::optional<std::string> Grid::hex(int row, int col) const {
  auto c = color(row, col);
  if (!c) return std::nullopt;
  return c->substr(1);
}

std::string Grid::markText(int row, int col) const {
  const Cell& c = at(row, col);
  switch (c.mark) {
    case Mark::None: return {};
    case Mark::WaterLevel: return c.hasWater() ? std::to_string(c.water()) : std::string();
    case Mark::SweepValue: return c.sweep ? std::string(1, c.sweep) : std::string();
    case Mark::WaveStart: return "W";
    case Mark::ImportMarker: return "I";
    case Mark::ChildrenActive: return "A";
    case Mark::SweepsSet: return "S";
    case Mark::Reset: return "X";
    case Mark::Fireworks: return std::to_string(c.fireworks);
    case Mark::Note: return "\xE2\x9C\x8F\xEF\xB8\x8F";  // pencil
    case Mark::Blocked: return "\xF0\x9F\x9A\xAB";  // no-entry sign
  }
  return {};
}

std::string colorTooltip(std::uint32_t rgb) {
  const std::string hex = formatColor(rgb);
  if (auto name = colorNameOf(rgb)) return std::string(*name) + " (" + hex + ")";
  return hex;
}

std::string Grid::tooltip(int row, int col) const {
  if (const CellExtras* e = extras(row, col); e && !e->tooltip.empty()) return e->tooltip;
  if (const Cell& c = at(row, col); hasColor(c.color)) return colorTooltip(colorRgb(c.color));
  return {};
}

void Grid::setTooltip(int row, int col, std::string text) {
  if (text.empty()) {
    // Checking the flag first keeps extrasFor from creating an entry just to clear it.
    if (at(row, col).has(cellflags::HAS_EXTRAS)) {
      extrasFor(row, col).tooltip.clear();
      dropExtrasIfEmpty(row, col);
    }
    return;
  }
  extrasFor(row, col).tooltip = std::move(text);
}

bool Grid::rowVisible(int row) const {
  const RowSpec& info = rowSpec(row);
  if (info.kind == RowKind::CategoryHeader) return true;
  const int header = info.category == Category::Water    ? rows::WATER_HEADER
                     : info.category == Category::Lights ? rows::LIGHTS_HEADER
                                                         : rows::FUNCTIONS_HEADER;
  if (!categoryOpen_[header]) return false;
  // A negative parent means the row belongs to no group and depends on its category alone.
  return info.parent < 0 || groupOpen_[info.parent];
}

std::size_t Grid::memoryBytes() const {
  std::size_t bytes = static_cast<std::size_t>(ROW_COUNT) * cols_ * sizeof(Cell);
  bytes += wave_.capacity() * sizeof(WaveCellData);
  // An estimate: an entry counts as its record, its key and two pointers, without the heap memory
  // of its texts.
  bytes += extras_.size() * (sizeof(CellExtras) + sizeof(std::uint64_t) + 2 * sizeof(void*));
  return bytes;
}

}  // namespace tival
