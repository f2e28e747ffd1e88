/*
 * Exercises the model behind the extended palette: the crayon list and its search, the popup's
 * placement, and the position, width and pin state it keeps. Several tests write raw text into the
 * settings store and read it back through the model. The last one shares its store with a
 * PaletteModel, to follow a named pick until a plain tile click drops the name.
 */
#include <gtest/gtest.h>

#include "colour/CrayonColors.h"
#include "colour/ExtendedPalette.h"
#include "colour/PaletteModel.h"
#include "document/State.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

TEST(ExtendedPalette, SearchMatchesNamesAndHexIgnoringCase) {
  MemorySettingsStore settings;
  ExtendedPaletteModel m(settings);
  const auto all = m.crayons();
  ASSERT_EQ(all.size(), CRAYON_COLORS.size());
  const auto ff = ExtendedPaletteModel::filter(all, "ff");
  // Counted from the table itself, so the test doesn't depend on a fixed number; an entry that
  // matches by both name and hex counts once.
  std::size_t expected = 0;
  for (const NamedColor& c : CRAYON_COLORS) {
    std::string name(c.name), hex(c.hex);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    expected += name.find("ff") != std::string::npos || hex.find("FF") != std::string::npos;
  }
  EXPECT_EQ(ff.size(), expected);
  EXPECT_GT(expected, 20u);
  EXPECT_EQ(ExtendedPaletteModel::filter(all, "brick").front(), (PaletteEntry{"Brick Red", "#CB4154"}));
  EXPECT_EQ(ExtendedPaletteModel::filter(all, "").size(), all.size());
  EXPECT_TRUE(ExtendedPaletteModel::filter(all, "no such colour").empty());
}

TEST(ExtendedPalette, AStoredCrayonListIsUsedOnlyWhenItHoldsColours) {
  struct Case {
    const char* stored;
    std::size_t count;
  };
  // One usable entry is enough to replace the built-in list, and its broken neighbours are
  // dropped. With none, the built-in list comes back.
  const Case cases[] = {
      {R"([{"name":"Mine","hex":"#123456"},{"name":"Bad","hex":"zz"},7])", 1},
      {R"([{"name":"Mine"}])", CRAYON_COLORS.size()},
      {"[]", CRAYON_COLORS.size()},
      {"garbage", CRAYON_COLORS.size()},
      {R"({"name":"x","hex":"#000000"})", CRAYON_COLORS.size()},
  };
  for (const Case& c : cases) {
    MemorySettingsStore settings;
    settings.set(ExtendedPaletteModel::CRAYONS_KEY, c.stored);
    EXPECT_EQ(ExtendedPaletteModel(settings).crayons().size(), c.count) << c.stored;
  }
}

TEST(ExtendedPalette, PlaceWidthPinAndAPick) {
  // Beside the pointer, flipped at the right and bottom edges, kept 8 px in.
  EXPECT_EQ(ExtendedPaletteModel::nearPointer(100, 100, 300, 200, 1600, 1000), (PopupPlace{110, 110}));
  // 1500 + 10 + 300 passes 1600, so the left becomes 1500 - 10 - 300 = 1190; in the same way the
  // top is 900 - 10 - 200 = 690.
  EXPECT_EQ(ExtendedPaletteModel::nearPointer(1500, 900, 300, 200, 1600, 1000), (PopupPlace{1190, 690}));
  // Flipping would give 100 - 10 - 300 = -210, so the 8 px minimum wins.
  EXPECT_EQ(ExtendedPaletteModel::nearPointer(100, 50, 300, 990, 400, 1000), (PopupPlace{8, 8}));

  MemorySettingsStore settings;
  ExtendedPaletteModel m(settings);
  EXPECT_FALSE(m.storedPosition());
  m.storePosition({40, 60});
  m.storeWidth(5000);
  EXPECT_EQ(m.storedPosition(), (PopupPlace{40, 60}));
  EXPECT_EQ(m.storedWidth(), 1200);
  settings.set(ExtendedPaletteModel::POSITION_KEY, R"({"left":"x","top":1})");
  // One bad coordinate discards the whole position.
  EXPECT_FALSE(m.storedPosition());
  EXPECT_EQ(m.pinTooltip(), "Keep palette open after color selection");
  m.togglePin();
  EXPECT_EQ(m.pinTooltip(), "Palette will stay open (click to unpin)");

  State state;
  PaletteModel palette(state, settings);
  palette.pickNamed("Brick Red", "#cb4154");
  EXPECT_EQ(state.activeColor, "#CB4154");
  EXPECT_EQ(state.activeColorName, "Brick Red");
  EXPECT_EQ(palette.chipTooltip(), "Current Color: Brick Red (#CB4154)");
  EXPECT_EQ(palette.hexField(), "CB4154");
  EXPECT_TRUE(palette.harmony());
  palette.clickTile(1);
  EXPECT_FALSE(state.activeColorName);
}

}  // namespace
}  // namespace tival
