#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tival {

enum class RowKind : std::uint8_t {
  CategoryHeader,  // WATER | Notes, LIGHTS, FUNCTIONS
  Wave,            // wave spans and import markers
  Water,           // water level 0..5
  SweepGroup,      // "Sweep Controls" head
  SweepChild,      // Speed, Direction, Distance
  LightGroup,      // module, peacock, spout/helix and dove heads
  LightChild,      // the separately lit parts of a light group
  GreenLight,      // stand-alone light row ("Back Row")
  Function,        // Reset Fountain, Fireworks Sync
};

enum class Category : std::uint8_t { Water, Lights, Functions };

struct RowSpec {
  std::string_view label;
  RowKind kind;
  Category category;
  int parent;  // index of the group head for child rows, else -1
};

// Geometry of the editor, in logical pixels.
inline constexpr int NAME_W = 120;
inline constexpr int TIME_W = 20;
inline constexpr int COL_W = 20;
inline constexpr int ROW_H = 20;
inline constexpr int COLS_PER_SEC = 10;
inline constexpr int PX_PER_SEC = COLS_PER_SEC * COL_W;  // 200
inline constexpr int PLAY_START_COL = 2;
inline constexpr int WF_OFFSET = NAME_W + TIME_W;  // 140
inline constexpr double DEFAULT_START_TIME_SEC = 0.0;
inline constexpr double PLAYHEAD_LOCK_TIME_SEC = 2.0;
inline constexpr double DEFAULT_DURATION_SEC = 60.0;

inline constexpr int ROW_COUNT = 63;

// Fixed row indices of the catalogue.
namespace rows {
inline constexpr int WATER_HEADER = 0;
inline constexpr int WAVE = 1;
inline constexpr int FIRST_WATER = 2;
inline constexpr int SWEEPS_A = 12;
inline constexpr int SWEEPS_B = 13;
inline constexpr int SWEEP_CONTROLS = 14;
inline constexpr int SPEED = 15;
inline constexpr int DIRECTION = 16;
inline constexpr int DISTANCE = 17;
inline constexpr int PEACOCK = 18;
inline constexpr int HELIX = 19;
inline constexpr int SPOUT = 20;
inline constexpr int DOVES = 21;
inline constexpr int BAZOOKAS = 22;
inline constexpr int CURTAIN = 23;
inline constexpr int LIGHTS_HEADER = 24;
inline constexpr int MODULE_1 = 25;  // Module n head is 25 + 3(n-1)
inline constexpr int PEACOCK_LIGHTS = 46;
inline constexpr int SPOUT_HELIX_LIGHTS = 53;
inline constexpr int DOVE_LIGHTS = 56;
inline constexpr int BACK_ROW = 59;
inline constexpr int FUNCTIONS_HEADER = 60;
inline constexpr int RESET_FOUNTAIN = 61;
inline constexpr int FIREWORKS_SYNC = 62;
}  // namespace rows

// Colours of the grid (0xRRGGBB).
namespace gridcolors {
inline constexpr std::uint32_t EMPTY_CELL = 0x8B8B8B;
inline constexpr std::uint32_t EMPTY_CHILD_CELL = 0xD6D6D6;
inline constexpr std::uint32_t GRID_LINE = 0x1F1F1F;
inline constexpr std::uint32_t TIME_CELL = 0x7A7A7A;
inline constexpr std::uint32_t NAME_BLUE = 0x005493;
inline constexpr std::uint32_t NAME_GREEN = 0x009051;
inline constexpr std::uint32_t NAME_CHILD = 0xD6D6D6;
inline constexpr std::uint32_t NAME_FUNCTION = 0x8B4789;
inline constexpr std::uint32_t VALUE_CELL = 0x005493;  // water level / sweep value
inline constexpr std::uint32_t WATER_HEADER = 0x005493;
inline constexpr std::uint32_t LIGHTS_HEADER = 0x009051;
inline constexpr std::uint32_t FUNCTIONS_HEADER = 0x7B1FA2;
inline constexpr std::uint32_t RESET_MARK = 0xCB4154;
inline constexpr std::uint32_t FIREWORKS_VALUE = 0x7B1FA2;
inline constexpr std::uint32_t HATCH_LIGHT = 0x7A7A7A;
inline constexpr std::uint32_t HATCH_DARK = 0x5A5A5A;
inline constexpr std::uint32_t IMPORT_MARKER = 0x8B8B8B;
}  // namespace gridcolors

const std::array<RowSpec, ROW_COUNT>& rowCatalogue();

const RowSpec& rowSpec(int row);

// The row's label; "Row <n>" for an index outside the catalogue.
std::string getRowLabel(int row);
std::optional<int> getRowIndexByLabel(std::string_view label);

// True for the 18 water rows (the cells that hold water levels).
bool isWaterRow(int row);
// True for the WATER category set: the wave row, the water rows and the
// sweep control rows (1..23). Their cells never take a light colour.
bool isWaterCategoryRow(int row);
bool isLightRow(int row);  // light group heads, their children and green rows
bool isCategoryHeader(int row);
bool isGroupHead(int row);  // light group heads and the Sweep Controls head

// Painting colours of the name cell, by kind.
std::uint32_t nameBackground(int row);
std::uint32_t nameForeground(int row);
// Colour of an empty cell of the row (category headers: their colour).
std::uint32_t emptyCellColor(int row);

}  // namespace tival
