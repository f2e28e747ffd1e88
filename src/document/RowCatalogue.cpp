/*
 * Builds the fixed table of the grid's rows at compile time and answers questions about a row from
 * it. The order of the add calls is the row numbering, and the constants in namespace rows repeat
 * that numbering by hand, so the two must change together. Predicates and the label lookup accept
 * any index or text and answer false or nothing for unknown ones, while the colour functions go
 * through rowSpec and need a row of the catalogue.
 */
#include "document/RowCatalogue.h"

#include <unordered_map>

namespace tival {
namespace {

constexpr std::array<RowSpec, ROW_COUNT> buildCatalogue() {
  using K = RowKind;
  using C = Category;
  std::array<RowSpec, ROW_COUNT> r{};
  int i = 0;
  // Appends one row and returns its index, so a group head has to be added before its children,
  // which take that index as their parent. A row too many would write past the array, which stops
  // compilation because the table is evaluated as a constant.
  auto add = [&](std::string_view label, K kind, C cat, int parent = -1) {
    r[i] = RowSpec{label, kind, cat, parent};
    return i++;
  };
  add("WATER | Notes", K::CategoryHeader, C::Water);
  add("Wave", K::Wave, C::Water);
  for (auto label : {"Ring 1 -> A", "Ring 1 -> B", "Ring 3 -> A", "Ring 3 -> B", "Ring 4 -> A",
                     "Ring 4 -> B", "Ring 5 -> A", "Ring 5 -> B", "Candelabra -> A",
                     "Candelabra -> B", "Sweeps -> A", "Sweeps -> B"})
    add(label, K::Water, C::Water);
  const int sweep = add("Sweep Controls", K::SweepGroup, C::Water);
  add("Speed", K::SweepChild, C::Water, sweep);
  add("Direction", K::SweepChild, C::Water, sweep);
  add("Distance", K::SweepChild, C::Water, sweep);
  for (auto label : {"Peacock", "Helix", "Spout", "Doves", "Bazookas", "Curtain"})
    add(label, K::Water, C::Water);
  add("LIGHTS", K::CategoryHeader, C::Lights);
  constexpr std::string_view modules[7][3] = {
      {"Module 1", "Module 1 - Left Side", "Module 1 - Right Side"},
      {"Module 2", "Module 2 - Left Side", "Module 2 - Right Side"},
      {"Module 3", "Module 3 - Left Side", "Module 3 - Right Side"},
      {"Module 4", "Module 4 - Left Side", "Module 4 - Right Side"},
      {"Module 5", "Module 5 - Left Side", "Module 5 - Right Side"},
      {"Module 6", "Module 6 - Left Side", "Module 6 - Right Side"},
      {"Module 7", "Module 7 - Left Side", "Module 7 - Right Side"}};
  // Each module takes three consecutive rows, as the formula beside MODULE_1 relies on. Module 3
  // gets head 25 + 3 × 2 = 31, and its sides 32 and 33 have parent 31.
  for (const auto& m : modules) {
    const int head = add(m[0], K::LightGroup, C::Lights);
    add(m[1], K::LightChild, C::Lights, head);
    add(m[2], K::LightChild, C::Lights, head);
  }
  const int peacock = add("Peacock Lights", K::LightGroup, C::Lights);
  for (auto label : {"Light 1", "Light 2", "Light 3", "Light 4", "Light 5", "Light 6"})
    add(label, K::LightChild, C::Lights, peacock);
  const int sh = add("Spout/Helix", K::LightGroup, C::Lights);
  add("Spout/Helix Left", K::LightChild, C::Lights, sh);
  add("Spout/Helix Right", K::LightChild, C::Lights, sh);
  const int dove = add("Dove", K::LightGroup, C::Lights);
  add("Dove Left", K::LightChild, C::Lights, dove);
  add("Dove Right", K::LightChild, C::Lights, dove);
  add("Back Row", K::GreenLight, C::Lights);
  add("FUNCTIONS", K::CategoryHeader, C::Functions);
  add("Reset Fountain", K::Function, C::Functions);
  add("Fireworks Sync", K::Function, C::Functions);
  return r;
}

constexpr std::array<RowSpec, ROW_COUNT> CATALOGUE = buildCatalogue();

// These checks tie the hand-written indices to the built order. A row inserted or removed above
// one of them shifts the labels and fails the build, instead of letting rules and colours act on
// the wrong row.
static_assert(CATALOGUE[rows::SWEEP_CONTROLS].kind == RowKind::SweepGroup);
static_assert(CATALOGUE[rows::CURTAIN].label == "Curtain");
static_assert(CATALOGUE[rows::PEACOCK_LIGHTS].label == "Peacock Lights");
static_assert(CATALOGUE[rows::SPOUT_HELIX_LIGHTS].label == "Spout/Helix");
static_assert(CATALOGUE[rows::DOVE_LIGHTS].label == "Dove");
static_assert(CATALOGUE[rows::BACK_ROW].label == "Back Row");
static_assert(CATALOGUE[rows::FIREWORKS_SYNC].label == "Fireworks Sync");

bool inRange(int row) { return row >= 0 && row < ROW_COUNT; }

}  // namespace

const std::array<RowSpec, ROW_COUNT>& rowCatalogue() { return CATALOGUE; }

// Throws std::out_of_range for an index outside the catalogue. A negative one becomes a huge
// size_t in the cast and is caught the same way.
const RowSpec& rowSpec(int row) { return CATALOGUE.at(static_cast<size_t>(row)); }

std::string getRowLabel(int row) {
  if (!inRange(row)) return "Row " + std::to_string(row);
  return std::string(CATALOGUE[row].label);
}

std::optional<int> getRowIndexByLabel(std::string_view label) {
  // Built once, on the first call. The keys are views of string literals, so they stay valid for
  // the whole run. Labels must be unique, since emplace would keep only the first row of a
  // repeated one.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> m;
    for (int i = 0; i < ROW_COUNT; ++i) m.emplace(CATALOGUE[i].label, i);
    return m;
  }();
  auto it = index.find(label);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

bool isWaterRow(int row) { return inRange(row) && CATALOGUE[row].kind == RowKind::Water; }

// Tested by position because the range spans several kinds (Wave, Water, SweepGroup and
// SweepChild). It holds only while these rows stay contiguous between WAVE and CURTAIN.
bool isWaterCategoryRow(int row) { return row >= rows::WAVE && row <= rows::CURTAIN; }

bool isLightRow(int row) {
  if (!inRange(row)) return false;
  const auto k = CATALOGUE[row].kind;
  return k == RowKind::LightGroup || k == RowKind::LightChild || k == RowKind::GreenLight;
}

bool isCategoryHeader(int row) {
  return inRange(row) && CATALOGUE[row].kind == RowKind::CategoryHeader;
}

bool isGroupHead(int row) {
  if (!inRange(row)) return false;
  const auto k = CATALOGUE[row].kind;
  return k == RowKind::LightGroup || k == RowKind::SweepGroup;
}

std::uint32_t nameBackground(int row) {
  switch (rowSpec(row).kind) {
    // A header's name cell shares the colour of its empty cells, so the band runs unbroken across
    // the row.
    case RowKind::CategoryHeader: return emptyCellColor(row);
    case RowKind::LightGroup:
    case RowKind::GreenLight: return gridcolors::NAME_GREEN;
    case RowKind::LightChild:
    case RowKind::SweepChild: return gridcolors::NAME_CHILD;
    case RowKind::Function: return gridcolors::NAME_FUNCTION;
    default: return gridcolors::NAME_BLUE;
  }
}

std::uint32_t nameForeground(int row) {
  const auto k = rowSpec(row).kind;
  // Child rows have a pale name background and need black text; the other backgrounds are dark
  // enough for white.
  return (k == RowKind::LightChild || k == RowKind::SweepChild) ? 0x000000 : 0xFFFFFF;
}

std::uint32_t emptyCellColor(int row) {
  // The three headers are matched by index, since they share one kind but differ in colour.
  switch (row) {
    case rows::WATER_HEADER: return gridcolors::WATER_HEADER;
    case rows::LIGHTS_HEADER: return gridcolors::LIGHTS_HEADER;
    case rows::FUNCTIONS_HEADER: return gridcolors::FUNCTIONS_HEADER;
    default: break;
  }
  const auto k = rowSpec(row).kind;
  return (k == RowKind::LightChild || k == RowKind::SweepChild) ? gridcolors::EMPTY_CHILD_CELL
                                                                : gridcolors::EMPTY_CELL;
}

}  // namespace tival
