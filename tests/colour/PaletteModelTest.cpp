#include <gtest/gtest.h>

#include "colour/PaletteModel.h"
#include "document/State.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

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
  EXPECT_FALSE(f.palette.tileColor(PaletteModel::TILE_COUNT));
}

TEST(PaletteModel, TileClickMakesTheCurrentColourEverywhere) {
  Fixture f;
  EXPECT_EQ(f.palette.chipColor(), "#777777");
  EXPECT_EQ(f.palette.hexField(), "808080");
  EXPECT_FALSE(f.state.activeColor);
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
  EXPECT_EQ(f.state.activeColor, "#804000");
  EXPECT_EQ(f.palette.hexField(), "804000");
  EXPECT_EQ(f.palette.chipColor(), "#804000");
  EXPECT_EQ(f.settings.get("palette.lastColor"), "#804000");
  f.palette.setBrightness(100);
  EXPECT_EQ(f.state.activeColor, "#FF8000");
  f.palette.setBrightness(250);  // clamped
  EXPECT_EQ(f.palette.brightness(), 100);
  f.palette.setBrightness(-5);
  EXPECT_EQ(f.state.activeColor, "#000000");
}

TEST(PaletteModel, BlankTileStoresTheCurrentColourAndRightClickEmptiesIt) {
  Fixture f;
  f.palette.setHexFieldText("12AB34");
  f.palette.clickTile(20);
  EXPECT_EQ(f.palette.tileColor(20), "#12AB34");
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
  EXPECT_FALSE(f.palette.chipValue(PaletteModel::Chip::End));
  EXPECT_EQ(f.state.activeColor, "#FF0000");  // the tile was not otherwise acted on
  f.palette.clickTile(30);                    // a blank tile with no chip armed stores red
  EXPECT_EQ(f.palette.tileColor(30), "#FF0000");
  f.palette.armChip(PaletteModel::Chip::End);
  f.palette.clickTile(40);  // blank: not a colour for the chip, stays armed
  EXPECT_EQ(f.palette.armedChip(), PaletteModel::Chip::End);
  f.palette.clickCurrentChip();
  EXPECT_EQ(f.palette.chipValue(PaletteModel::Chip::End), "#FF0000");
  EXPECT_FALSE(f.palette.tileColor(40));
}

TEST(PaletteModel, ChipsEmptySwapDropAndPreview) {
  Fixture f;
  using C = PaletteModel::Chip;
  EXPECT_EQ(f.palette.previewEnds(), (std::pair<std::string, std::string>{"#777777", "#BBBBBB"}));
  EXPECT_FALSE(f.palette.chipValue(C::Start));  // never set: no gradient
  EXPECT_TRUE(f.palette.dropOnChip(C::Start, "#abc"));
  EXPECT_FALSE(f.palette.dropOnChip(C::End, "not a colour"));
  EXPECT_EQ(f.state.startColor, "#AABBCC");
  EXPECT_EQ(f.state.activeColor, "#AABBCC");
  f.palette.emptyChip(C::End);
  EXPECT_EQ(f.palette.chipShown(C::End), "#2F2F2F");
  EXPECT_EQ(f.palette.chipValue(C::End), "#2F2F2F");
  EXPECT_EQ(f.palette.previewEnds(), (std::pair<std::string, std::string>{"#AABBCC", "#BBBBBB"}));
  f.state.endColor = "#112233";
  f.palette.swapChips(false);  // the bar's right click: chips only
  EXPECT_EQ(f.palette.chipShown(C::Start), "#2F2F2F");
  EXPECT_EQ(f.palette.chipValue(C::End), "#AABBCC");
  EXPECT_EQ(f.state.startColor, "#AABBCC");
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
  EXPECT_EQ(f.palette.loadPosition(), (PalettePosition{60, 5}));
}

TEST(PaletteModel, EyedropperPickEndsTheMode) {
  Fixture f;
  f.palette.toggleEyedropper();
  EXPECT_TRUE(f.state.eyedropperActive);
  f.palette.pickColor("rgb(0, 84, 147)");
  EXPECT_FALSE(f.state.eyedropperActive);
  EXPECT_EQ(f.state.activeColor, "#005493");
}

}  // namespace
}  // namespace tival
