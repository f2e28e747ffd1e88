#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/ColorLib.h"

namespace tival {

struct State;
class SettingsStore;

struct DefaultColor {
  std::string_view hex;  // six upper-case digits
  std::string_view name;
};

// The locked colours of the first sixteen tiles, in grid order.
extern const std::array<DefaultColor, 16> DEFAULT_COLORS;

// One step of the palette size button: the scale of every palette dimension
// and the label shown in its tooltip.
struct PaletteSizeStep {
  double scale;
  std::string_view label;
};
extern const std::array<PaletteSizeStep, 4> PALETTE_SIZE_STEPS;

// A gradient tile's two ends, "#RRGGBB".
struct GradientEnds {
  std::string start;
  std::string end;
  bool operator==(const GradientEnds&) const = default;
};

// One of the complementary colours shown under the tiles.
struct HarmonyColor {
  std::string_view name;  // "Complementary", "Split Comp 1", ...
  std::string hex;        // "#rrggbb", lower case
};
using Harmony = std::array<HarmonyColor, 6>;

struct PalettePosition {
  int left = 60;
  int top = 680;
  bool operator==(const PalettePosition&) const = default;
};

// The palette's state without its drawing: the current colour with its hex
// field and brightness control, the 72 tiles, the two gradient chips, the
// size step and the stored window position. The window draws this and
// forwards clicks; every rule lives here so it is testable headless.
class PaletteModel {
 public:
  static constexpr int TILE_COUNT = 72;
  static constexpr int LOCKED_TILES = 16;
  static constexpr int TILE_COLUMNS = 6;
  static constexpr std::string_view INITIAL_CHIP = "#777777";
  static constexpr std::string_view INITIAL_HEX_FIELD = "808080";
  static constexpr std::string_view EMPTY_CHIP = "#2F2F2F";
  static constexpr std::string_view PREVIEW_START_NONE = "#777777";
  static constexpr std::string_view PREVIEW_END_NONE = "#BBBBBB";

  enum class Chip { Start, End };

  PaletteModel(State& state, SettingsStore& settings);

  // --- Tiles -------------------------------------------------------------
  // The tile's colour "#RRGGBB", none for a blank tile.
  std::optional<std::string> tileColor(int index) const;
  std::string tileTooltip(int index) const;
  bool isSwatchLocked(int index) const { return index >= 0 && index < LOCKED_TILES; }
  // A left click: goes to an armed chip, else a coloured tile becomes the
  // current colour, else a blank tile takes the current colour first.
  void clickTile(int index);
  // A right click: empties a user tile; locked tiles ignore it.
  void rightClickTile(int index);
  // The ends of a gradient tile; none for any other tile.
  std::optional<GradientEnds> tileGradient(int index) const;
  // A click on the gradient preview bar: the chips' ends become a gradient
  // tile in the first blank user tile (none left: nothing happens).
  void storeGradientTile();

  // --- Stored tiles and chips ----------------------------------------------
  // The settings keys of the tiles and the gradient chips.
  static constexpr const char* SWATCHES_KEY = "palette.swatches.v5";
  static constexpr const char* SWATCHES_V4_KEY = "palette.swatches.v4";
  static constexpr const char* GRADIENTS_KEY = "palette.gradients.v1";
  static constexpr const char* START_HEX_KEY = "palette.startHex.v1";
  static constexpr const char* END_HEX_KEY = "palette.endHex.v1";
  // Writes the tiles (done after every change of a user tile).
  void savePalette();

  // --- Complementary colours -------------------------------------------------
  // The six colours of the same saturation and lightness as `colour`:
  // hue + 180, 150, 210, 120, 240 and 30 degrees; none for a non-colour.
  static std::optional<Harmony> complementaryColors(std::string_view colour);
  // The colours shown under the tiles (none while the section is hidden).
  const std::optional<Harmony>& harmony() const { return harmony_; }
  void showHarmony(std::string_view colour) { harmony_ = complementaryColors(colour); }
  void hideHarmony() { harmony_.reset(); }
  // A click on one of them: it goes to an armed chip, else it becomes the
  // current colour and the six are made again for it.
  void clickHarmony(int i);

  // --- Current colour ----------------------------------------------------
  // The colour shown by the header chip, "#RRGGBB".
  const std::string& chipColor() const { return chipColor_; }
  // Empty until a colour has been chosen.
  std::string chipTooltip() const;
  const std::string& hexField() const { return hexField_; }
  // The field's text as typed (at most six characters are kept). Six hex
  // digits, once everything else is stripped, make it the current colour.
  void setHexFieldText(const std::string& text);
  // Makes `colour` the current colour through the hex field (brightness
  // back to 100). Invalid colours are ignored; returns whether it was taken.
  bool chooseColor(std::string_view colour);
  // A click on the header chip: assigns its colour to an armed chip.
  void clickCurrentChip();
  // A colour picked by name in the extended palette (a website colour is
  // named by its hex): the current colour, the chip's tooltip "Current
  // Color: <name> (#RRGGBB)", the complementary colours.
  void pickNamed(const std::string& name, std::string_view colour);

  int brightness() const { return brightness_; }
  // 0..100 (clamped): the base colour scaled becomes the current colour.
  void setBrightness(int percent);
  Rgb baseColor() const { return base_; }

  // --- Gradient chips ----------------------------------------------------
  std::optional<Chip> armedChip() const { return armed_; }
  void armChip(Chip chip);
  void disarm() { armed_.reset(); }
  // Right click: the chip shows dark grey and counts as that colour.
  void emptyChip(Chip chip);
  // A colour dropped as text; becomes the chip's colour, its State end and
  // the current colour. Returns whether the text was a colour.
  bool dropOnChip(Chip chip, std::string_view text);
  // The chips exchange colours; `withState` also exchanges State's ends
  // (the "Swap" button does, a right click on the preview bar does not).
  void swapChips(bool withState);
  // The colour a chip shows: its colour, else dark grey.
  std::string chipShown(Chip chip) const;
  // The colour a gradient uses for the chip; none when it was never set.
  std::optional<std::string> chipValue(Chip chip) const;
  // The two ends of the preview bar.
  std::pair<std::string, std::string> previewEnds() const;

  // --- Eyedropper --------------------------------------------------------
  bool eyedropperActive() const;
  void toggleEyedropper();
  // A colour picked from a cell: becomes the current colour; the mode ends.
  void pickColor(std::string_view colour);

  // --- Size --------------------------------------------------------------
  int sizeStep() const { return sizeStep_; }
  double scale() const { return PALETTE_SIZE_STEPS[sizeStep_].scale; }
  std::string sizeTooltip() const;
  void cycleSize() { sizeStep_ = (sizeStep_ + 1) % static_cast<int>(PALETTE_SIZE_STEPS.size()); }

  // --- Window position ---------------------------------------------------
  PalettePosition loadPosition() const;
  // Whether a position was stored (a drag ended); else the window picks its
  // own first place.
  bool hasStoredPosition() const;
  void storePosition(PalettePosition p);

 private:
  struct ChipState {
    std::optional<std::string> color;  // "#RRGGBB"
    bool emptied = false;
  };
  ChipState& chip(Chip c) { return c == Chip::Start ? start_ : end_; }
  const ChipState& chip(Chip c) const { return c == Chip::Start ? start_ : end_; }
  void setStateEnd(Chip c, const std::optional<std::string>& value);
  void assignToArmed(const std::string& colour);
  void becomeCurrent(const std::string& colour);  // chip, State, stored setting
  std::optional<std::string> currentForBlankTile() const;
  // Puts stored tiles and chips back (once, at start); a stored value that
  // is not what the palette writes is ignored as a whole.
  void restorePalette();
  void restoreChip(Chip c, const char* key);

  State& state_;
  SettingsStore& settings_;
  std::vector<std::optional<std::string>> userTiles_;  // tiles 16..71; a gradient's start
  std::map<int, GradientEnds> gradients_;              // gradient tiles by index
  std::optional<Harmony> harmony_;
  std::string chipNote_;  // the chip's tooltip after a harmony click or a named pick
  std::string chipColor_{INITIAL_CHIP};
  bool chipChosen_ = false;
  std::string hexField_{INITIAL_HEX_FIELD};
  int brightness_ = 100;
  Rgb base_;
  ChipState start_;
  ChipState end_;
  std::optional<Chip> armed_;
  int sizeStep_ = 0;
};

}  // namespace tival
