/*
 * Keeps the rectangular selection and its cell flags in step, and copies and pastes that rectangle
 * as a matrix of JSON entries. `set` and `clear` find the cells to unflag from the stored corners,
 * so the old rectangle must be unflagged before the corners change. `copy` describes the cells
 * through `copyEntry` and stores the matrix in `state.clip`; `paste` hands it to `pasteClip`,
 * which also takes matrices from elsewhere. `pasteClip` first looks for misplaced wave entries,
 * then queues the writes, commits them together and finally reports blocked water cells.
 */
#include "editor/Sel.h"

#include <algorithm>

#include "document/CellOps.h"
#include "document/WaterRules.h"
#include "editor/Editor.h"
#include "editor/PasteSteps.h"
#include "ports/Dialogs.h"

namespace tival::sel {
namespace {

// Stands for "no limit" while `maxRowIndex` is negative; `set` still caps the row at the grid's
// last one.
constexpr int NO_BACK_ROW_LIMIT = 999;

// Ignores `selection.active`, unlike `bounds`, and works from the corners alone. The corners may
// be in any order, but one negative coordinate means there is no rectangle.
std::optional<SelBounds> rawBounds(const State& state) {
  const Selection& s = state.selection;
  if (s.start.row < 0 || s.start.col < 0 || s.end.row < 0 || s.end.col < 0) return std::nullopt;
  SelBounds b{std::min(s.start.row, s.end.row), std::min(s.start.col, s.end.col),
              std::max(s.start.row, s.end.row), std::max(s.start.col, s.end.col)};
  return b;
}

void setFlags(State& state, const SelBounds& b, bool on) {
  Grid& grid = state.gridEls;
  // The stored rectangle may be larger than the present grid, so it is cut to the grid before
  // cells are touched.
  const int r1 = std::min(b.r1, grid.rows() - 1), c1 = std::min(b.c1, grid.cols() - 1);
  for (int r = std::max(0, b.r0); r <= r1; ++r)
    for (int c = std::max(0, b.c0); c <= c1; ++c) grid.at(r, c).set(cellflags::SELECTED, on);
}

}  // namespace

int maxRow(const State& state) {
  return state.maxRowIndex >= 0 ? state.maxRowIndex : NO_BACK_ROW_LIMIT;
}

void set(State& state, CellPos a, CellPos b) {
  // Must come before the new corners are stored, as the old ones are the only record of which
  // cells carry the flag.
  if (auto old = rawBounds(state)) setFlags(state, *old, false);
  const Grid& grid = state.gridEls;
  const int lastRow = std::min(maxRow(state), grid.rows() - 1);
  const int lastCol = std::max(0, grid.cols() - 1);
  // With a row limit of 12 in a 20-row grid, a drag to row 15 ends at row 12. The inner `max`
  // keeps the upper bound at 0 or more for an empty grid, since `std::clamp` needs bounds in
  // order.
  auto clampPos = [&](CellPos p) {
    return CellPos{std::clamp(p.row, 0, std::max(0, lastRow)), std::clamp(p.col, 0, lastCol)};
  };
  state.selection.active = true;
  state.selection.start = clampPos(a);
  state.selection.end = clampPos(b);
  if (auto nb = rawBounds(state)) setFlags(state, *nb, true);
}

void clear(State& state) {
  if (auto old = rawBounds(state)) setFlags(state, *old, false);
  state.selection = Selection{};
}

std::optional<SelBounds> bounds(const State& state) {
  if (!state.selection.active) return std::nullopt;
  return rawBounds(state);
}

Json copyEntry(const State& state, int row, int col) {
  const Grid& grid = state.gridEls;
  if (!grid.contains(row, col)) return nullptr;
  // The order of the tests decides what a cell is copied as. Parent entries come first because a
  // group head would otherwise be taken for an ordinary coloured cell and lose its children.
  if (Json parent = paste::parentEntry(state, row, col, true); !parent.is_null()) return parent;
  const Cell& cell = grid.at(row, col);
  // Tested before the wave entry, so a marked cell on the Wave row is copied as an import. Without
  // extras, `waveCtl` is an empty string.
  if (row == rows::WAVE && cell.has(cellflags::IMPORT_MARKER)) {
    const CellExtras* e = grid.extras(row, col);
    Json entry = Json::object();
    entry["type"] = "import";
    entry["waveCtl"] = e ? e->waveCtl : std::string();
    return entry;
  }
  if (Json wave = paste::waveEntry(state, col); row == rows::WAVE && !wave.is_null()) return wave;
  if (isWaterRow(row)) {
    if (!cell.hasWater()) return nullptr;
    Json entry = Json::object();
    entry["type"] = "water";
    entry["value"] = cell.water();
    return entry;
  }
  if (auto color = paste::cellColorText(state, row, col)) {
    Json entry = Json::object();
    entry["type"] = "light";
    entry["color"] = *color;
    return entry;
  }
  return nullptr;
}

bool copy(State& state) {
  const auto b = bounds(state);
  if (!b) return false;
  Json data = Json::array();
  for (int r = b->r0; r <= b->r1; ++r) {
    // Empty cells are pushed as nulls, so an entry's index in its line is its column distance from
    // the selection's left edge.
    Json line = Json::array();
    for (int c = b->c0; c <= b->c1; ++c) line.push_back(copyEntry(state, r, c));
    data.push_back(std::move(line));
  }
  Json clip = Json::object();
  clip["w"] = b->cols();
  clip["h"] = b->rows();
  clip["data"] = std::move(data);
  state.clip = std::move(clip);
  return true;
}

PasteResult paste(Editor& editor) {
  State& state = editor.state();
  const auto b = bounds(state);
  if (!b || !state.clip) return {};
  return pasteClip(editor, *state.clip, b->r0, b->c0);
}

PasteResult pasteClip(Editor& editor, const Json& clip, int r0, int c0) {
  State& state = editor.state();
  Dialogs& dialogs = editor.dialogs();
  PasteResult result;
  if (!clip.is_object()) return result;
  const auto dataIt = clip.find("data");
  if (dataIt == clip.end() || !dataIt->is_array()) return result;
  const Json& data = *dataIt;

  auto typeOf = [](const Json& entry) -> std::string {
    if (!entry.is_object()) return {};
    auto it = entry.find("type");
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // A wave entry aimed at any other row refuses the whole paste.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!data[i].is_array()) continue;
    for (const Json& entry : data[i])
      if (typeOf(entry) == "wave" && r0 + static_cast<long long>(i) != rows::WAVE) {
        dialogs.customAlert(WAVE_ROW_ONLY_MESSAGE);
        result.refused = true;
        return result;
      }
  }

  paste::Queue q;
  std::size_t entries = 0;
  // Only an estimate to save reallocations: skipped entries need no step, and a wave may need
  // several.
  for (const Json& line : data) entries += line.is_array() ? line.size() : 0;
  q.steps.reserve(entries);
  const Grid& grid = state.gridEls;
  for (std::size_t i = 0; i < data.size() && r0 + static_cast<long long>(i) < grid.rows(); ++i) {
    const int row = r0 + static_cast<int>(i);
    if (!data[i].is_array()) continue;
    const Json& line = data[i];
    // Entries beyond the right edge are dropped and the rest is pasted, whereas a range paste that
    // does not fit is refused as a whole. The size of the matrix itself counts here; `w` and `h`
    // are not read.
    for (std::size_t j = 0; j < line.size() && c0 + static_cast<long long>(j) < grid.cols(); ++j) {
      const int col = c0 + static_cast<int>(j);
      const Json& entry = line[j];
      const std::string type = typeOf(entry);
      if (type == "gradient") {
        // The gradient covers its following positions of this row.
        j += static_cast<std::size_t>(paste::queueGradient(state, q, entry, row, col) - 1);
        continue;
      }
      if (!paste::targetWritable(state, row, col)) continue;
      // A null is a deliberate clear. An entry that is not null but has no string `type` falls
      // through all branches and leaves its cell unchanged.
      if (entry.is_null()) {
        paste::queueClear(state, q, row, col);
      } else if (type == "wave") {
        paste::queueWave(state, q, entry, row, col);
      } else if (type == "import") {
        paste::queueImport(state, q, entry, row, col);
      } else if (type == "water") {
        if (!isWaterRow(row)) continue;
        const paste::WaterValue value = paste::waterValue(entry);
        if (!value.isValid) continue;
        // Only levels above 0 can conflict; level 0 and clearing (-1) go through even on a blocked
        // cell. A blocked cell is noted and skipped, and the rest of the paste goes on.
        if (value.level > 0 && editor.exclusion().isCellBlocked(row, col)) {
          result.blocked.push_back(getRowLabel(row) + " @ col " + std::to_string(col));
          continue;
        }
        paste::queueWater(state, q, entry, row, col);
      } else if (type == "light") {
        if (!isWaterRow(row)) paste::queueLight(state, q, entry, row, col);
      } else if (!type.empty()) {
        // All remaining types are tried as parent kinds; `queueParent` turns down an entry that
        // does not match the target row.
        paste::queueParent(state, q, entry, row, col);
      }
    }
  }

  if (!q.steps.empty()) {
    result.steps = paste::commit(editor, q, EditKind::Paste, "Paste");
    result.rightmostCol = q.rightmostCol;
  }

  // Shown after the commit, so the other cells have been dealt with by then. Eight blocked cells
  // give six lines followed by "...", while `result.blocked` keeps all eight.
  if (!result.blocked.empty()) {
    constexpr std::size_t LISTED = 6;
    std::string message = "Cannot paste water level on " + std::to_string(result.blocked.size()) +
                          " cell(s) due to Spout/Helix conflict:";
    for (std::size_t k = 0; k < std::min(LISTED, result.blocked.size()); ++k) message += "\n" + result.blocked[k];
    if (result.blocked.size() > LISTED) message += "\n...";
    dialogs.customAlert(message);
  }
  return result;
}

}  // namespace tival::sel
