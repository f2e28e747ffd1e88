/*
 * Tests PaletteModel without widgets: tiles, the current colour with its hex field and brightness,
 * the start and end chips, gradients, harmony colours and what is kept in settings. Actions go
 * into the model, and results are read from its getters, the shared State and the settings store.
 * Order matters in many tests, since arming a chip or choosing a colour changes what the next tile
 * click does. The restart tests build a second model over the same store to see what was saved.
 */
#include <gtest/gtest.h>

#include "colour/PaletteModel.h"
#include "document/State.h"
#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {
namespace {

// Members are built in declaration order and palette is made from the other two, so it must stay
// last.
struct Fixture {
  State state;
  MemorySettingsStore settings;
  PaletteModel palette{state, settings};
};

TEST(PaletteModel, TilesAreSixteenLockedDefaultsThenBlanks) {
  Fixture f;
  EXPECT_EQ(f.palette.tileColor(0), "#000000");
  EXPECT_EQ(f.palette.tileTooltip(0), "Off (#000000) | Locked");
  EXPECT_EQ(f.palette.tileColor(15), "#FFE4B5");
  EXPECT_EQ(f.palette.tileTooltip(15), "Incandescent (#FFE4B5) | Locked");
  EXPECT_TRUE(f.palette.isSwatchLocked(15));
  EXPECT_FALSE(f.palette.isSwatchLocked(16));
  for (int i = 16; i < PaletteModel::TILE_COUNT; ++i) {
    EXPECT_FALSE(f.palette.tileColor(i)) << i;
    EXPECT_EQ(f.palette.tileTooltip(i), "Blank");
  }
  // One past the last tile gives no colour instead of reading outside the tiles.
  EXPECT_FALSE(f.palette.tileColor(PaletteModel::TILE_COUNT));
}

TEST(PaletteModel, TileClickMakesTheCurrentColourEverywhere) {
  Fixture f;
  // Before a choice the chip and the hex field show two different greys, and neither counts as an
  // active colour.
  EXPECT_EQ(f.palette.chipColor(), "#777777");
  EXPECT_EQ(f.palette.hexField(), "808080");
  EXPECT_FALSE(f.state.activeColor);
  // Lowered first, so that the check for 100 below proves that a tile click resets the brightness.
  f.palette.setBrightness(40);
  f.palette.clickTile(2);  // Orange
  EXPECT_EQ(f.state.activeColor, "#FFA500");
  EXPECT_EQ(f.palette.hexField(), "FFA500");
  EXPECT_EQ(f.palette.chipColor(), "#FFA500");
  EXPECT_EQ(f.palette.chipTooltip(), "Current Color: #FFA500");
  EXPECT_EQ(f.palette.brightness(), 100);
  EXPECT_EQ(f.settings.get("palette.lastColor"), "#FFA500");
}

TEST(PaletteModel, HexFieldTakesSixDigitsAndIgnoresTheRest) {
  Fixture f;
  f.palette.setHexFieldText("ff80");  // incomplete: nothing chosen yet
  EXPECT_FALSE(f.state.activeColor);
  EXPECT_EQ(f.palette.chipColor(), "#777777");
  f.palette.setHexFieldText("ff8000");
  EXPECT_EQ(f.state.activeColor, "#FF8000");
  EXPECT_EQ(f.palette.chipColor(), "#FF8000");
  EXPECT_EQ(f.settings.get("palette.lastColor"), "#FF8000");
  f.palette.setHexFieldText("zz12");  // invalid text leaves the colour as it was
  EXPECT_EQ(f.state.activeColor, "#FF8000");
}

TEST(PaletteModel, BrightnessScalesTheBaseColourAndComesBack) {
  Fixture f;
  f.palette.setHexFieldText("FF8000");
  f.palette.setBrightness(50);
  // 255 * 0.5 = 127.5 rounds to 128 (80) and 128 * 0.5 = 64 (40), so FF8000 becomes 804000.
  EXPECT_EQ(f.state.activeColor, "#804000");
  EXPECT_EQ(f.palette.hexField(), "804000");
  EXPECT_EQ(f.palette.chipColor(), "#804000");
  EXPECT_EQ(f.settings.get("palette.lastColor"), "#804000");
  f.palette.setBrightness(100);
  // Scaling starts from the chosen base colour and not from the darkened one; otherwise the way
  // back to 100 would stay at 804000.
  EXPECT_EQ(f.state.activeColor, "#FF8000");
  f.palette.setBrightness(250);  // clamped
  EXPECT_EQ(f.palette.brightness(), 100);
  // Raised to 0, which turns each channel black.
  f.palette.setBrightness(-5);
  EXPECT_EQ(f.state.activeColor, "#000000");
}

TEST(PaletteModel, BlankTileStoresTheCurrentColourAndRightClickEmptiesIt) {
  Fixture f;
  f.palette.setHexFieldText("12AB34");
  f.palette.clickTile(20);
  EXPECT_EQ(f.palette.tileColor(20), "#12AB34");
  // User tiles have neither a name nor the locked mark, so the tooltip is the hex alone.
  EXPECT_EQ(f.palette.tileTooltip(20), "#12AB34");
  EXPECT_EQ(f.state.activeColor, "#12AB34");
  f.palette.rightClickTile(3);  // locked: ignored
  EXPECT_EQ(f.palette.tileColor(3), "#FFFF00");
  f.palette.rightClickTile(20);
  EXPECT_FALSE(f.palette.tileColor(20));
}

TEST(PaletteModel, ArmedChipTakesTheNextTileAndDisarms) {
  Fixture f;
  f.palette.clickTile(1);  // Red is current
  f.palette.armChip(PaletteModel::Chip::End);
  f.palette.armChip(PaletteModel::Chip::Start);  // arming one disarms the other
  f.palette.clickTile(5);                        // Blue goes to the start chip only
  EXPECT_FALSE(f.palette.armedChip());
  EXPECT_EQ(f.palette.chipValue(PaletteModel::Chip::Start), "#0000FF");
  EXPECT_EQ(f.state.startColor, "#0000FF");
  // The end chip was armed first, but arming the start chip took its place, so it is still unset.
  EXPECT_FALSE(f.palette.chipValue(PaletteModel::Chip::End));
  EXPECT_EQ(f.state.activeColor, "#FF0000");  // the tile was not otherwise acted on
  f.palette.clickTile(30);                    // a blank tile with no chip armed stores red
  EXPECT_EQ(f.palette.tileColor(30), "#FF0000");
  f.palette.armChip(PaletteModel::Chip::End);
  f.palette.clickTile(40);  // blank: not a colour for the chip, stays armed
  EXPECT_EQ(f.palette.armedChip(), PaletteModel::Chip::End);
  // The current-colour chip also serves as a source for an armed chip, so red goes to the end
  // chip.
  f.palette.clickCurrentChip();
  EXPECT_EQ(f.palette.chipValue(PaletteModel::Chip::End), "#FF0000");
  // While a chip is armed, a click on a blank tile doesn't store the current colour there.
  EXPECT_FALSE(f.palette.tileColor(40));
}

TEST(PaletteModel, ChipsEmptySwapDropAndPreview) {
  Fixture f;
  using C = PaletteModel::Chip;
  // With neither chip set, the preview falls back to two greys, while chipValue() below still
  // reports nothing.
  EXPECT_EQ(f.palette.previewEnds(), (std::pair<std::string, std::string>{"#777777", "#BBBBBB"}));
  EXPECT_FALSE(f.palette.chipValue(C::Start));  // never set: no gradient
  // A drop normalises the text, sets the chip and the State end, and makes the colour current. The
  // return value tells whether the text was a colour.
  EXPECT_TRUE(f.palette.dropOnChip(C::Start, "#abc"));
  EXPECT_FALSE(f.palette.dropOnChip(C::End, "not a colour"));
  EXPECT_EQ(f.state.startColor, "#AABBCC");
  EXPECT_EQ(f.state.activeColor, "#AABBCC");
  // Emptying differs from never setting: the chip then has the value #2F2F2F, yet the preview
  // still draws its own grey for that end.
  f.palette.emptyChip(C::End);
  EXPECT_EQ(f.palette.chipShown(C::End), "#2F2F2F");
  EXPECT_EQ(f.palette.chipValue(C::End), "#2F2F2F");
  EXPECT_EQ(f.palette.previewEnds(), (std::pair<std::string, std::string>{"#AABBCC", "#BBBBBB"}));
  // A State end that differs from its chip shows which of the two pairs each swap moves.
  f.state.endColor = "#112233";
  f.palette.swapChips(false);  // the bar's right click: chips only
  EXPECT_EQ(f.palette.chipShown(C::Start), "#2F2F2F");
  EXPECT_EQ(f.palette.chipValue(C::End), "#AABBCC");
  EXPECT_EQ(f.state.startColor, "#AABBCC");
  // The chips return to where they were before the first swap, while the State ends, untouched
  // until now, change places.
  f.palette.swapChips(true);  // "Swap" also exchanges the State ends
  EXPECT_EQ(f.palette.chipValue(C::Start), "#AABBCC");
  EXPECT_EQ(f.state.startColor, "#112233");
  EXPECT_EQ(f.state.endColor, "#AABBCC");
}

TEST(PaletteModel, SizeStepsCycleWithTheirLabels) {
  Fixture f;
  const char* expected[] = {"Palette Size: Default", "Palette Size: +10%", "Palette Size: +20%",
                            "Palette Size: +30%", "Palette Size: Default"};
  const double scales[] = {1.1, 1.2, 1.3, 1.4, 1.1};
  // The checks come before the step, so five passes cover the four sizes and the wrap to the
  // first. The labels count from the default scale of 1.1, so "+10%" goes with 1.2.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.palette.sizeTooltip(), expected[i]);
    EXPECT_DOUBLE_EQ(f.palette.scale(), scales[i]);
    f.palette.cycleSize();
  }
}

TEST(PaletteModel, PositionDefaultsStoresAndSurvivesBadText) {
  Fixture f;
  EXPECT_EQ(f.palette.loadPosition(), (PalettePosition{60, 680}));
  f.palette.storePosition({12, 34});
  EXPECT_EQ(f.settings.get("palettePosition"), R"({"left":12,"top":34})");
  EXPECT_EQ(f.palette.loadPosition(), (PalettePosition{12, 34}));
  f.settings.set("palettePosition", "{broken");
  EXPECT_EQ(f.palette.loadPosition(), (PalettePosition{60, 680}));
  f.settings.set("palettePosition", R"({"left":"x","top":5})");
  // Fields fall back one by one: the unusable left takes its default of 60 and the valid top is
  // kept, whereas broken JSON loses both.
  EXPECT_EQ(f.palette.loadPosition(), (PalettePosition{60, 5}));
}

TEST(PaletteModel, EyedropperPickEndsTheMode) {
  Fixture f;
  f.palette.toggleEyedropper();
  EXPECT_TRUE(f.state.eyedropperActive);
  // Picks may arrive as rgb() text; 0, 84 and 147 become 00, 54 and 93.
  f.palette.pickColor("rgb(0, 84, 147)");
  EXPECT_FALSE(f.state.eyedropperActive);
  EXPECT_EQ(f.state.activeColor, "#005493");
}

// --- Stored tiles, gradient tiles and complementary colours --------------------------

// A palette started over the same settings, as at the next run.
struct Restart {
  // The State is new, so whatever it holds after construction was read back from the settings.
  State state;
  PaletteModel palette;
  explicit Restart(SettingsStore& settings) : palette(state, settings) {}
};

TEST(PalettePersistence, TilesGradientsAndChipsSurviveARestart) {
  Fixture f;
  f.palette.chooseColor("#123456");
  f.palette.clickTile(16);
  f.palette.chooseColor("#ABCDEF");
  f.palette.clickTile(17);
  f.palette.clickTile(18);
  // This also makes 18 the first blank tile again, which the gradient below relies on.
  f.palette.rightClickTile(18);  // emptied, and stays so
  f.palette.rightClickTile(3);   // locked: nothing
  f.palette.armChip(PaletteModel::Chip::Start);
  f.palette.clickTile(1);  // red into the start chip, stored
  f.palette.armChip(PaletteModel::Chip::End);
  f.palette.clickTile(5);  // blue
  f.palette.storeGradientTile();  // the first blank tile: 18
  ASSERT_EQ(f.palette.tileGradient(18), (GradientEnds{"#FF0000", "#0000FF"}));
  EXPECT_EQ(f.palette.tileTooltip(18), "Gradient: #FF0000 \xE2\x86\x92 #0000FF");
  // The stored array includes the locked tiles and leaves out the hash, so it starts with the
  // black of tile 0.
  EXPECT_EQ(f.settings.get(PaletteModel::SWATCHES_V4_KEY).value().substr(0, 10), "[\"000000\",");

  Restart next(f.settings);
  EXPECT_EQ(next.palette.tileColor(16), "#123456");
  EXPECT_EQ(next.palette.tileColor(17), "#ABCDEF");
  EXPECT_EQ(next.palette.tileGradient(18), (GradientEnds{"#FF0000", "#0000FF"}));
  EXPECT_FALSE(next.palette.tileColor(19));
  EXPECT_EQ(next.palette.tileColor(3), "#FFFF00");
  EXPECT_EQ(next.palette.chipValue(PaletteModel::Chip::Start), "#FF0000");
  // The chips come back together with their State ends, so a gradient can be used right after a
  // restart.
  EXPECT_EQ(next.state.endColor, "#0000FF");
  // A click on the gradient tile puts its ends back into the chips.
  next.palette.swapChips(true);
  // Both pairs were just swapped, so the click has something to restore; it also makes the start
  // colour current.
  next.palette.clickTile(18);
  EXPECT_EQ(next.palette.chipValue(PaletteModel::Chip::Start), "#FF0000");
  EXPECT_EQ(next.state.startColor, "#FF0000");
  EXPECT_EQ(next.state.activeColor, "#FF0000");
  // Emptying the gradient tile drops it from the store.
  next.palette.rightClickTile(18);
  // This was the last gradient, so the key itself is gone instead of holding an empty object.
  EXPECT_FALSE(f.settings.get(PaletteModel::GRADIENTS_KEY));
}

TEST(PalettePersistence, AnOlderArrayWithoutHashesIsRestored) {
  Fixture f;
  Json v4 = Json::array();
  // Index 0 is null here, yet tile 0 stays black below: stored nulls don't blank the locked
  // defaults.
  for (int i = 0; i < 72; ++i) v4.push_back(i == 20 ? Json("00ff7f") : Json(nullptr));
  f.settings.set(PaletteModel::SWATCHES_V4_KEY, v4.dump());
  Restart next(f.settings);
  EXPECT_EQ(next.palette.tileColor(20), "#00FF7F");
  EXPECT_EQ(next.palette.tileColor(0), "#000000");
}

TEST(PalettePersistence, StoredValuesThatAreNotThePalettesAreIgnored) {
  // Each entry is a valid colour, so only the length can rule this list out; it must be dropped as
  // a whole, not cut to the number of tiles.
  std::string tenThousand = "[";
  for (int i = 0; i < 10000; ++i) tenThousand += i ? ",\"#FF0000\"" : "\"#FF0000\"";
  tenThousand += "]";
  const std::string bad[] = {"not json", "{}", "[1,2]", "[\"red\"]", "[\"#GGGGGG\"]", "[\"#FF00\"]",
                             tenThousand, "[[\"#FF0000\"]]", "null", ""};
  for (const std::string& value : bad) {
    MemorySettingsStore settings;
    // The same text goes under all three keys, so each reader has to cope with shapes meant for
    // another.
    settings.set(PaletteModel::SWATCHES_KEY, value);
    settings.set(PaletteModel::GRADIENTS_KEY, value);
    settings.set(PaletteModel::START_HEX_KEY, value);
    State state;
    PaletteModel palette(state, settings);
    for (int i = 16; i < 72; ++i) EXPECT_FALSE(palette.tileColor(i)) << value.substr(0, 20) << " tile " << i;
    // A locked tile keeps its default whatever the store holds.
    EXPECT_EQ(palette.tileColor(9), "#00FFFF");
    EXPECT_FALSE(palette.chipValue(PaletteModel::Chip::Start));
  }
  // A gradient entry that does not fit leaves a plain colour tile.
  MemorySettingsStore settings;
  // Seventeen entries, fewer than there are tiles: a short array is accepted, and its last entry
  // lands on 16, the first user tile.
  settings.set(PaletteModel::SWATCHES_KEY, "[null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
                                           "null,null,\"#112233\"]");
  // "zz" is no colour, so the entry is dropped although its end is valid, and the key "x" is no
  // tile number.
  settings.set(PaletteModel::GRADIENTS_KEY, R"({"16":{"start":"zz","end":"445566"},"x":1})");
  State state;
  PaletteModel palette(state, settings);
  EXPECT_EQ(palette.tileColor(16), "#112233");
  EXPECT_FALSE(palette.tileGradient(16));
}

TEST(PalettePersistence, NoGradientTileWhenEveryUserTileIsFull) {
  Fixture f;
  f.palette.chooseColor("#445566");
  // Each click stores the current colour in a blank tile, which fills all 56 user tiles.
  for (int i = 16; i < 72; ++i) f.palette.clickTile(i);
  f.palette.storeGradientTile();
  for (int i = 16; i < 72; ++i) EXPECT_FALSE(f.palette.tileGradient(i));
}

TEST(PaletteHarmony, SixTurnsOfTheHueInOrder) {
  // From red at hue 0 the turns are 180, 150, 210, 120, 240 and 30 degrees. The half-way channel
  // comes out as 80 at 150 degrees but as 7f at 210, so the exact texts also fix the rounding.
  const auto h = PaletteModel::complementaryColors("#FF0000");
  ASSERT_TRUE(h);
  const std::pair<std::string_view, std::string> expected[] = {
      {"Complementary", "#00ffff"}, {"Split Comp 1", "#00ff80"}, {"Split Comp 2", "#007fff"},
      {"Triadic 1", "#00ff00"},     {"Triadic 2", "#0000ff"},    {"Analogous", "#ff8000"}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*h)[i].name, expected[i].first);
    EXPECT_EQ((*h)[i].hex, expected[i].second) << expected[i].first;
  }
  EXPECT_FALSE(PaletteModel::complementaryColors("not a colour"));

  Fixture f;
  EXPECT_FALSE(f.palette.harmony());
  f.palette.clickTile(1);  // red
  ASSERT_TRUE(f.palette.harmony());
  f.palette.clickHarmony(0);
  // Harmony entries are lower-case, and choosing one normalises it to upper case for State while
  // the tooltip keeps the entry's own text.
  EXPECT_EQ(f.state.activeColor, "#00FFFF");
  EXPECT_EQ(f.palette.chipTooltip(), "Complementary: #00ffff");
  // Cyan lies at hue 180, so a half turn leads back to red.
  EXPECT_EQ((*f.palette.harmony())[0].hex, "#ff0000");  // made again for cyan
}

}  // namespace
}  // namespace tival
