#pragma once
#include <cstdint>
#include <type_traits>

namespace tival {

// Colour values are kept as 0xRRGGBB with a presence bit, so "no colour" and
// black (#000000, the "off" value) stay distinct.
using PackedColor = std::uint32_t;
inline constexpr PackedColor COLOR_PRESENT = 0x01000000u;
inline constexpr PackedColor packColor(std::uint32_t rgb) { return (rgb & 0xFFFFFFu) | COLOR_PRESENT; }
inline constexpr bool hasColor(PackedColor c) { return (c & COLOR_PRESENT) != 0; }
inline constexpr std::uint32_t colorRgb(PackedColor c) { return c & 0xFFFFFFu; }

// What the cell displays (its mark text is derived from this and the value).
enum class Mark : std::uint8_t {
  None = 0,
  WaterLevel,      // the digit of `water`
  SweepValue,      // the sweep value character
  WaveStart,       // "W"
  ImportMarker,    // "I"
  ChildrenActive,  // "A"
  SweepsSet,       // "S"
  Reset,           // "X"
  Fireworks,       // the fireworks value
  Note,            // the pencil
  Blocked,         // the Spout/Helix exclusion sign
};

enum class GradientRole : std::uint8_t { None = 0, Start, Middle, End };

namespace cellflags {
inline constexpr std::uint32_t WAVE_MARKED = 1u << 0;     // part of a wave span
inline constexpr std::uint32_t WAVE_START = 1u << 1;      // first cell of a wave span
inline constexpr std::uint32_t IMPORT_MARKER = 1u << 2;   // wave import step
inline constexpr std::uint32_t SELECTED = 1u << 3;
inline constexpr std::uint32_t BLOCKED = 1u << 4;         // Spout/Helix exclusion
inline constexpr std::uint32_t RESET_MARK = 1u << 5;
inline constexpr std::uint32_t HAS_FIREWORKS = 1u << 6;
inline constexpr std::uint32_t HATCH = 1u << 7;           // column-0 initialisation look
inline constexpr std::uint32_t NOT_ALLOWED = 1u << 8;     // not-allowed pointer
inline constexpr std::uint32_t DIMMED = 1u << 9;          // shown at 60 % opacity
inline constexpr std::uint32_t HAS_EXTRAS = 1u << 10;     // has out-of-line texts
inline constexpr std::uint32_t SWEEPING = 1u << 11;       // orange sweeping indicator
inline constexpr std::uint32_t GRADIENT_EDGE = 1u << 12;  // white bottom edge of a gradient
inline constexpr std::uint32_t PEACOCK_LIT = 1u << 13;    // orange underline: peacock lights on
inline constexpr std::uint32_t RANGE_HIGHLIGHT = 1u << 14; // column picked for a range transfer
}  // namespace cellflags

// One cell of the show grid. All-zero bytes are the empty cell, so a freshly
// allocated grid costs nothing to initialise. Rare long texts (tooltips,
// notes, wave configuration, import commands, gradient data) live out of
// line in the grid's extras table; wave-row span bounds live in the grid's
// wave-row side table.
struct Cell {                 // 16 bytes
  PackedColor color = 0;      // the light colour that produces commands
  PackedColor shown = 0;      // the colour painted (may exist without `color`)
  std::uint32_t flags = 0;
  std::uint8_t waterCode = 0;  // 0 = no level, 1..6 = level 0..5
  std::uint8_t fireworks = 0;  // valid with HAS_FIREWORKS
  char sweep = 0;              // '0'..'7' (Speed), 'T'/'O' (Direction), 'S'/'L' (Distance)
  Mark mark = Mark::None;

  bool hasWater() const { return waterCode != 0; }
  int water() const { return int(waterCode) - 1; }  // -1 when absent
  void setWater(int level) { waterCode = static_cast<std::uint8_t>(level + 1); }
  void clearWater() { waterCode = 0; }
  bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
  void set(std::uint32_t flag, bool on = true) { flags = on ? (flags | flag) : (flags & ~flag); }
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 16);
static_assert(std::is_trivially_copyable_v<Cell>);

}  // namespace tival
