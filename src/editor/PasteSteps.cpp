/*
 * Turns grid cells into clipboard entries and clipboard entries into grid edits. The reading
 * functions build JSON from cells. The queue functions check an entry against its target row and
 * add one-cell mutators to a Queue, leaving the grid unchanged. commit() then runs the steps in
 * queue order inside one edit transaction. Rows and columns are checked while queueing and not
 * again in commit(), so the grid must keep its shape in between.
 */
#include "editor/PasteSteps.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "colour/ColorLib.h"
#include "document/CellOps.h"
#include "document/State.h"
#include "document/WaveConfig.h"
#include "editor/Editor.h"

namespace tival::paste {
namespace {

constexpr std::uint32_t CHILDREN_ACTIVE_BACKGROUND = 0x009051;
constexpr int MODULE_COUNT = 7;
constexpr int PEACOCK_LIGHT_COUNT = 6;

// Each module takes three rows, the head and then its left and right child. Offset 6 is the head
// of module 3, offset 7 is a child and gives 0, which stands for "not a module head".
int moduleNumberOfHead(int row) {
  const int offset = row - rows::MODULE_1;
  if (offset < 0 || offset >= 3 * MODULE_COUNT || offset % 3 != 0) return 0;
  return offset / 3 + 1;
}

// A colour that is present and not black, or nothing.
std::optional<std::uint32_t> litColor(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto rgb = ColorLib::parseRgb(value.get_ref<const std::string&>());
  if (!rgb || *rgb == 0) return std::nullopt;
  return rgb;
}

// Gives the cell a plain colour and removes what would contradict it: gradient data, the gradient
// edge, the hatch, and the "A" mark of a head whose children were lit. Other marks stay.
void writeLight(Grid& grid, int row, int col, std::uint32_t rgb) {
  if (grid.at(row, col).has(cellflags::HAS_EXTRAS)) {
    CellExtras& e = grid.extrasFor(row, col);
    e.gradient.reset();
    e.gradientRole = GradientRole::None;
    grid.dropExtrasIfEmpty(row, col);
  }
  setCellColorWithTooltip(grid, row, col, rgb);
  Cell& c = grid.at(row, col);
  c.set(cellflags::GRADIENT_EDGE | cellflags::HATCH, false);
  if (c.mark == Mark::ChildrenActive) c.mark = Mark::None;
}

void queueLightWrite(State& state, Queue& q, int row, int col, std::uint32_t rgb) {
  q.add(row, col, [rgb](Grid& grid, int r, int c) {
    writeLight(grid, r, c, rgb);
    return true;
  });
}

// The head shows "A" and the lit children take their colours; black or
// missing colours leave a child as it is, and with none lit nothing changes.
void queueGroup(State& state, Queue& q, int head, int col, const std::vector<std::pair<int, Json>>& children) {
  // The lit children are collected before anything is queued, so the head is marked only if at
  // least one child will be written. With left "#000000" and right "#ff0000", the head and the
  // right child change and the left child keeps its look.
  std::vector<std::pair<int, std::uint32_t>> lit;
  for (const auto& [row, value] : children)
    if (auto rgb = litColor(value); rgb && targetWritable(state, row, col)) lit.emplace_back(row, *rgb);
  if (lit.empty()) return;
  q.add(head, col, [](Grid& grid, int r, int c) {
    clearCellColor(grid, r, c);
    Cell& p = grid.at(r, c);
    p.mark = Mark::ChildrenActive;
    p.shown = packColor(CHILDREN_ACTIVE_BACKGROUND);
    return true;
  });
  for (const auto& [row, rgb] : lit) queueLightWrite(state, q, row, col, rgb);
}

// The pointer leads into `entry` and is valid only as long as that lives. A missing key gives
// nullptr, while a key holding JSON null gives a pointer to that null. Entries that are not
// objects are handled without throwing.
const Json* member(const Json& entry, const char* key) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find(key);
  return it == entry.end() ? nullptr : &*it;
}

}  // namespace

void Queue::add(int row, int col, Mutator mutator) {
  steps.push_back(Step{row, col, std::move(mutator)});
  // commit() uses this column as the last edited one and for the preview.
  rightmostCol = std::max(rightmostCol, col);
}

// The displayed colour wins over the stored one here; childColor() prefers them the other way
// round.
std::optional<std::string> cellColorText(const State& state, int row, int col) {
  const Cell& c = state.gridEls.at(row, col);
  if (c.has(cellflags::HATCH)) return std::nullopt;  // column 0's initialisation look, not show data
  if (hasColor(c.shown)) return formatColor(colorRgb(c.shown));
  if (hasColor(c.color)) return formatColor(colorRgb(c.color));
  return std::nullopt;
}

// Returns JSON null rather than leaving the value out, so the left and right keys of a parent
// entry are present even for an unlit child.
Json childColor(const State& state, int row, int col) {
  const Cell& c = state.gridEls.at(row, col);
  if (c.has(cellflags::HATCH)) return nullptr;
  if (hasColor(c.color)) return formatColor(colorRgb(c.color));
  if (hasColor(c.shown)) return formatColor(colorRgb(c.shown));
  return nullptr;
}

// Describes a head marked "A" together with its children's colours, in the shape queueParent()
// reads back. Null means that the cell is no such head. The spout helix and dove heads are
// included only when `withLightingGroups` is set.
Json parentEntry(const State& state, int row, int col, bool withLightingGroups) {
  const Cell& c = state.gridEls.at(row, col);
  if (c.mark != Mark::ChildrenActive || isWaterRow(row)) return nullptr;
  if (const int n = moduleNumberOfHead(row)) {
    Json e = Json::object();
    e["type"] = "module-parent-with-children";
    e["moduleNum"] = std::to_string(n);
    e["leftColor"] = childColor(state, row + 1, col);
    e["rightColor"] = childColor(state, row + 2, col);
    return e;
  }
  if (row == rows::PEACOCK_LIGHTS) {
    Json colors = Json::object();
    for (int k = 1; k <= PEACOCK_LIGHT_COUNT; ++k) {
      Json color = childColor(state, row + k, col);
      // Unlit lights are left out instead of being written as null. Pasting treats both alike:
      // that child stays as it is.
      if (!color.is_null()) colors["light" + std::to_string(k)] = std::move(color);
    }
    Json e = Json::object();
    e["type"] = "peacock-parent-with-children";
    e["colors"] = std::move(colors);
    return e;
  }
  if (withLightingGroups && (row == rows::SPOUT_HELIX_LIGHTS || row == rows::DOVE_LIGHTS)) {
    Json e = Json::object();
    e["type"] = "lighting-parent-with-children";
    e["parentLabel"] = std::string(rowSpec(row).label);
    e["leftColor"] = childColor(state, row + 1, col);
    e["rightColor"] = childColor(state, row + 2, col);
    return e;
  }
  return nullptr;
}

Json waveEntry(const State& state, int col) {
  const Grid& grid = state.gridEls;
  // Only the first cell of a wave yields an entry, so a wave spanning many columns is described
  // once. A configuration that does not parse gives null as well.
  if (!grid.contains(rows::WAVE, col) || !grid.at(rows::WAVE, col).has(cellflags::WAVE_START)) return nullptr;
  const CellExtras* extras = grid.extras(rows::WAVE, col);
  if (!extras || !extras->waveConfig) return nullptr;
  auto config = WaveConfig::parse(*extras->waveConfig);
  if (!config) return nullptr;
  Json e = Json::object();
  e["type"] = "wave";
  e["waveConfig"] = config->toJson();
  const WaveCellData& w = grid.wave(col);
  if (w.waveStart >= 0) e["waveStart"] = w.waveStart;
  if (w.waveEnd >= 0) e["waveEnd"] = w.waveEnd;
  return e;
}

// Column 0 takes writes only once the state has column 0 data.
bool targetWritable(const State& state, int row, int col) {
  return state.gridEls.contains(row, col) && (col != 0 || state.hasColumn0Data);
}

// False means that the entry does not fit this row. True does not promise a change: a group
// without lit children is accepted but queues nothing.
bool queueParent(State& state, Queue& q, const Json& entry, int row, int col) {
  const std::string type = entry.value("type", std::string());
  // Stands in for missing fields, so that the lambda can return a reference that outlives the
  // call.
  static const Json none;
  auto field = [&](const char* key) -> const Json& {
    const Json* v = member(entry, key);
    return v ? *v : none;
  };
  if (type == "module-parent-with-children") {
    const Json& num = field("moduleNum");
    int n = 0;
    // Text that is not a number becomes 0, which the range test below turns down. "3" is accepted
    // only on the head row of module 3.
    if (num.is_string()) n = std::atoi(num.get_ref<const std::string&>().c_str());
    else if (num.is_number_integer()) n = num.get<int>();
    if (n < 1 || n > MODULE_COUNT || moduleNumberOfHead(row) != n) return false;
    queueGroup(state, q, row, col, {{row + 1, field("leftColor")}, {row + 2, field("rightColor")}});
    return true;
  }
  if (type == "lighting-parent-with-children") {
    const Json& label = field("parentLabel");
    if (!label.is_string() || (row != rows::SPOUT_HELIX_LIGHTS && row != rows::DOVE_LIGHTS) ||
        label.get_ref<const std::string&>() != rowSpec(row).label)
      return false;
    queueGroup(state, q, row, col, {{row + 1, field("leftColor")}, {row + 2, field("rightColor")}});
    return true;
  }
  if (type == "peacock-parent-with-children") {
    const Json& colors = field("colors");
    if (row != rows::PEACOCK_LIGHTS || !colors.is_object()) return false;
    std::vector<std::pair<int, Json>> children;
    for (int k = 1; k <= PEACOCK_LIGHT_COUNT; ++k) {
      auto it = colors.find("light" + std::to_string(k));
      if (it != colors.end()) children.emplace_back(row + k, *it);
    }
    queueGroup(state, q, row, col, children);
    return true;
  }
  return false;
}

// Ten columns per unit of `timer`, rounded up: 2.35 gives 23.5 and so 24 columns. A missing, zero,
// negative or non-finite timer still gives one column.
int waveLength(const Json& entry) {
  double timer = 0;
  if (const Json* config = member(entry, "waveConfig"); config && config->is_object()) {
    auto it = config->find("timer");
    if (it != config->end() && it->is_number()) timer = it->get<double>();
  }
  if (!std::isfinite(timer) || timer <= 0) return 1;
  // 1.1 / 0.1 is 11.000000000000002 in binary floating point; the guard
  // keeps such timers from gaining a column.
  const double columns = std::ceil(timer * 10.0 - 1e-9);
  // The cap comes before the cast, because converting a double beyond the range of int is
  // undefined.
  if (columns >= 1e9) return 1000000000;
  return std::max(1, static_cast<int>(columns));
}

bool queueWave(State& state, Queue& q, const Json& entry, int row, int col) {
  if (row != rows::WAVE) return false;
  const Json* configJson = member(entry, "waveConfig");
  if (!configJson) return false;
  auto config = WaveConfig::fromJson(*configJson);
  if (!config) return false;
  const int lastCol = state.gridEls.cols() - 1;
  const int start = col;
  // The sum is formed in 64 bits, since a length near the cap plus the start column could overflow
  // int. In a grid of 100 columns, a 10-column wave at column 95 ends at 99, and its cells store
  // that clipped end.
  const int end = static_cast<int>(std::min<long long>(lastCol, static_cast<long long>(start) + waveLength(entry) - 1));
  // All steps share one immutable text instead of each holding a copy.
  auto text = std::make_shared<const std::string>(config->toText());
  for (int c = start; c <= end; ++c) {
    q.add(rows::WAVE, c, [start, end, text](Grid& grid, int, int at) {
      setWaveCell(grid, at, start, end, text);
      return true;
    });
  }
  return true;
}

bool queueImport(State& state, Queue& q, const Json& entry, int row, int col) {
  if (row != rows::WAVE) return false;
  std::string waveCtl;
  if (const Json* v = member(entry, "waveCtl"); v && v->is_string()) waveCtl = v->get<std::string>();
  q.add(row, col, [waveCtl](Grid& grid, int, int c) {
    // The import step comes from the target cell as it is when the edit runs; the clipboard
    // supplies only `waveCtl`, empty if missing or not a string.
    setImportMarker(grid, c, grid.wave(c).importStep, waveCtl);
    grid.dropExtrasIfEmpty(rows::WAVE, c);
    return true;
  });
  return true;
}

// Black is a real colour here and is written, unlike in a parent entry, where it leaves the child
// alone.
bool queueLight(State& state, Queue& q, const Json& entry, int row, int col) {
  // Only light rows take colours: the WATER category, headers and the
  // function rows never do.
  if (!isLightRow(row)) return false;
  const Json* color = member(entry, "color");
  if (!color || !color->is_string()) return false;
  auto rgb = ColorLib::parseRgb(color->get_ref<const std::string&>());
  if (!rgb) return false;
  queueLightWrite(state, q, row, col, *rgb);
  return true;
}

// A missing or null value is valid and has level -1, which queueWater() takes as "clear". Whole
// numbers from 0 to 5 are levels, so 3.0 passes, while 2.5, 6 and text are turned down.
WaterValue waterValue(const Json& entry) {
  const Json* v = member(entry, "value");
  if (!v || v->is_null()) return {true, -1};
  if (!v->is_number()) return {};
  const double d = v->get<double>();
  // Written as a negated range test so that NaN, for which each comparison is false, is turned
  // down too.
  if (!(d >= 0 && d <= 5) || d != std::floor(d)) return {};
  return {true, static_cast<int>(d)};
}

bool queueWater(State& state, Queue& q, const Json& entry, int row, int col) {
  if (!isWaterRow(row)) return false;
  const WaterValue value = waterValue(entry);
  if (!value.isValid) return false;
  const int level = value.level;
  q.add(row, col, [level](Grid& grid, int r, int c) {
    Cell& cell = grid.at(r, c);
    if (level >= 0) {
      cell.setWater(level);
      cell.mark = Mark::WaterLevel;
    } else {
      cell.clearWater();
      if (cell.mark == Mark::WaterLevel) cell.mark = Mark::None;
      grid.setTooltip(r, c, "");
    }
    return true;
  });
  return true;
}

// Returns how many columns the entry covers, not how many were queued. A malformed entry counts as
// 1, and a well-formed one on a row without lights still reports its full width.
int queueGradient(State& state, Queue& q, const Json& entry, int row, int col) {
  const Json* countJson = member(entry, "count");
  const Json* startJson = member(entry, "startColor");
  const Json* endJson = member(entry, "endColor");
  if (!countJson || !countJson->is_number_integer() || !startJson || !startJson->is_string() || !endJson ||
      !endJson->is_string())
    return 1;
  const long long count = countJson->get<long long>();
  if (count < 1) return 1;
  const auto start = ColorLib::hexToRgb(startJson->get_ref<const std::string&>());
  const auto end = ColorLib::hexToRgb(endJson->get_ref<const std::string&>());
  // Capped at one more than the grid's width: a count of 5000000000 in a grid of 100 columns gives
  // 101, which fits int and still reaches past the last column from any start.
  const int covered = static_cast<int>(std::min<long long>(count, state.gridEls.cols() + 1LL));
  if (!start || !end || !isLightRow(row)) return covered;
  for (int k = 0; k < covered && col + k < state.gridEls.cols(); ++k) {
    const int c = col + k;
    if (!targetWritable(state, row, c)) continue;
    // The fraction uses the full count, so a run cut off at the grid's edge keeps the colours of
    // the whole gradient. A count of 5 gives 0, 0.25, 0.5, 0.75 and 1; a count of 1 would divide
    // by zero without the test.
    const double t = count <= 1 ? 0.0 : static_cast<double>(k) / static_cast<double>(count - 1);
    const std::string hex = ColorLib::rgbToHex(ColorLib::lerp(start->r, end->r, t), ColorLib::lerp(start->g, end->g, t),
                                               ColorLib::lerp(start->b, end->b, t));
    const std::uint32_t rgb = *ColorLib::parseRgb(hex);
    q.add(row, c, [rgb](Grid& grid, int r, int at) {
      writeLight(grid, r, at, rgb);
      // Has to follow writeLight(), which clears this flag.
      grid.at(r, at).set(cellflags::GRADIENT_EDGE);
      return true;
    });
  }
  return covered;
}

// Adds a step only when there is something to clear, so empty cells neither count in the edit's
// label nor move the rightmost column.
void queueClear(State& state, Queue& q, int row, int col) {
  const Grid& grid = state.gridEls;
  const Cell& cell = grid.at(row, col);
  if (isWaterRow(row)) {
    if (!cell.hasWater() && cell.mark != Mark::WaterLevel) return;
    q.add(row, col, [](Grid& g, int r, int at) {
      Cell& c = g.at(r, at);
      c.clearWater();
      // Only the water mark is taken away; any other mark on the cell stays.
      if (c.mark == Mark::WaterLevel) c.mark = Mark::None;
      g.setTooltip(r, at, "");
      return true;
    });
    return;
  }
  // Other rows hold no light values (wave spans, notes, sweep values are
  // not clipboard data), so an empty position changes nothing there.
  if (!isLightRow(row)) return;
  const CellExtras* e = grid.extras(row, col);
  const bool hasGradient = e && (e->gradient || e->gradientRole != GradientRole::None);
  if (!hasColor(cell.color) && !hasColor(cell.shown) && cell.mark == Mark::None && !hasGradient &&
      !cell.has(cellflags::GRADIENT_EDGE))
    return;
  q.add(row, col, [](Grid& grid, int r, int at) {
    clearCellColor(grid, r, at);
    Cell& c = grid.at(r, at);
    c.mark = Mark::None;
    return true;
  });
}

// Returns the number of steps, or 0 if one failed. In that case the transaction is left
// uncommitted and the last edited column keeps its value, because it is set only after all writes
// have succeeded.
int commit(Editor& editor, const Queue& q, EditKind kind, const std::string& label) {
  const int n = static_cast<int>(q.steps.size());
  EditTransaction tx = editor.begin(kind, label + " " + std::to_string(n) + " cell(s)");
  tx.reserve(q.steps.size());
  Grid& grid = editor.state().gridEls;
  for (const Step& step : q.steps) {
    // The cell is registered before its mutator runs, while it still holds its old content.
    tx.touch(step.row, step.col);
    // A write that fails part-way puts every cell back: no half paste.
    if (!step.mutator(grid, step.row, step.col)) return 0;
  }
  editor.state().lastEditedColumn = q.rightmostCol;
  tx.previewAt(q.rightmostCol);
  tx.commit();
  return n;
}

}  // namespace tival::paste
