/*
 * Checks the colour helpers and the crayon table against literal results. Text goes through norm
 * to one upper-case "#RRGGBB" form or to nothing, the conversions are tried on edge values and
 * then there and back, and the table's order and uniqueness are proved before names are looked up
 * in it.
 */
#include <gtest/gtest.h>

#include <set>

#include "colour/ColorLib.h"
#include "colour/CrayonColors.h"
#include "document/CellOps.h"

namespace tival {
namespace {

TEST(ColorLib, NormAcceptsTheKnownFormsOnly) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: null
  };
  // Channels above 255 are clamped, so 999 and a number of twenty digits both give FF. Blanks
  // after the commas are accepted, but one after the bracket, or a minus sign, makes the text
  // unknown.
  const Case cases[] = {
      {"#abc", "#AABBCC"},         {"abc", "#AABBCC"},           {"#ff8800", "#FF8800"},
      {"FF8800", "#FF8800"},       {"rgb(255, 0, 128)", "#FF0080"}, {"rgba(1,2,3,0.5)", "#010203"},
      {"rgb(300, -1, 7)", nullptr}, {"rgb(999,0,0)", "#FF0000"},  {"rgb( 1,2,3)", nullptr},
      {"12345", nullptr},          {"", nullptr},                 {"#12345G", nullptr},
      {"##abc", nullptr},          {"rgb(99999999999999999999,0,0)", "#FF0000"},
  };
  for (const auto& c : cases) {
    const auto got = ColorLib::norm(c.in);
    if (c.out) EXPECT_EQ(got, c.out) << c.in;
    else EXPECT_FALSE(got) << c.in << " gave " << got.value_or("");
  }
}

TEST(ColorLib, ConversionsRoundTrip) {
  EXPECT_EQ(ColorLib::hexToRgb("#FF8000"), (Rgb{255, 128, 0}));
  EXPECT_FALSE(ColorLib::hexToRgb("nope"));
  // 127.5 rounds up to 128 (80), -4 clamps to 00 and 300 to FF.
  EXPECT_EQ(ColorLib::rgbToHex(127.5, -4, 300), "#8000FF");
  const auto hsl = ColorLib::hexToHSL("#FF0000");
  ASSERT_TRUE(hsl);
  EXPECT_DOUBLE_EQ(hsl->h, 0);
  EXPECT_DOUBLE_EQ(hsl->s, 100);
  EXPECT_DOUBLE_EQ(hsl->l, 50);
  // Half of 255 is 127.5, which again rounds up to 80.
  EXPECT_EQ(ColorLib::hslToHex(120, 100, 25), "#008000");
  for (const char* hex : {"#123456", "#ABCDEF", "#7F7F7F", "#FF8000", "#000000", "#FFFFFF"}) {
    const auto h = ColorLib::hexToHSL(hex);
    ASSERT_TRUE(h);
    EXPECT_EQ(ColorLib::norm(ColorLib::hslToHex(h->h, h->s, h->l)), hex);
  }
  EXPECT_DOUBLE_EQ(ColorLib::lerp(10, 20, 0.25), 12.5);
}

TEST(CrayonColors, ListAndNameLookup) {
  ASSERT_EQ(CRAYON_COLORS.size(), 133u);
  // Duplicates collapse in a set, so a size of 133 proves that no name or hex value occurs twice.
  std::set<std::string_view> names, hexes;
  for (size_t i = 0; i < CRAYON_COLORS.size(); ++i) {
    names.insert(CRAYON_COLORS[i].name);
    hexes.insert(CRAYON_COLORS[i].hex);
    if (i > 0) {
      EXPECT_LT(CRAYON_COLORS[i - 1].name, CRAYON_COLORS[i].name);
    }
  }
  EXPECT_EQ(names.size(), 133u);
  EXPECT_EQ(hexes.size(), 133u);
  EXPECT_EQ(getColorNameFromHex("#cb4154"), "Brick Red");
  EXPECT_EQ(getColorNameFromHex("926EAE"), "Violet (Purple)");
  EXPECT_FALSE(getColorNameFromHex("#123456"));
  EXPECT_EQ(colorTooltip(0xCB4154), "Brick Red (#CB4154)");
  EXPECT_EQ(colorTooltip(0x123456), "#123456");
}

}  // namespace
}  // namespace tival
