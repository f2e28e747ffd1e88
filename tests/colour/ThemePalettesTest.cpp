/*
 * Checks themed palettes from three sides: the built-in presets, the reading of an answer that may
 * be JSON or an HTML page, and the page address made from a setting. Colours come as a flat list
 * in which each carries its palette's name, so a palette is a run of equal names. Malformed
 * answers must give fewer colours or none.
 */
#include <gtest/gtest.h>

#include <set>

#include "colour/ThemePalettes.h"

namespace tival {
namespace {

// Compares neighbours only, so a palette whose colours were not adjacent would be listed more than
// once.
std::vector<std::string> paletteNames(const std::vector<ThemeColor>& colours) {
  std::vector<std::string> names;
  for (const ThemeColor& c : colours)
    if (names.empty() || names.back() != c.palette) names.push_back(c.palette);
  return names;
}

TEST(ThemePalettes, BuiltInPalettesPerTheme) {
  const auto neon = builtInPalettes("neon");
  ASSERT_EQ(neon.size(), 120u);
  const auto names = paletteNames(neon);
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "Neon Palette 1");
  EXPECT_EQ(names.back(), "Neon Palette 30");
  EXPECT_EQ(neon[0].hex, "#FF006E");
  EXPECT_EQ(neon[3].hex, "#8338EC");
  EXPECT_EQ(builtInPalettes("popular")[2].hex, "#00ADB5");
  const auto random = builtInPalettes("random");
  ASSERT_EQ(random.size(), 32u);
  EXPECT_EQ(paletteNames(random).back(), "Random Palette 8");
  EXPECT_EQ(random[4].hex, "#43E97B");
  for (const PaletteTheme& t : PALETTE_THEMES) {
    const auto colours = builtInPalettes(t.value);
    // The two sizes are 30 palettes and 8 palettes of four colours each.
    EXPECT_TRUE(colours.size() == 120u || colours.size() == 32u) << t.value;
    for (const ThemeColor& c : colours) EXPECT_EQ(c.hex.size(), 7u) << t.value;
    // A theme's presets are not one colour over and over.
    std::set<std::string> distinct;
    for (const ThemeColor& c : colours) distinct.insert(c.hex);
    EXPECT_GT(distinct.size(), 20u) << t.value;
  }
}

TEST(ThemePalettes, AnswersAreReadAsUntrustedText) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<ThemeColor> expected;
  };
  // Unusable colours are skipped one by one. An untitled JSON palette is numbered by its place in
  // the list, hence "warm Palette 2" for the second. On a page, a colour before the first card is
  // ignored, but one after the last card has closed still joins that card. The garbage body passes
  // its length because it begins with a zero byte.
  const Case cases[] = {
      {"json with and without titles",
       R"({"palettes":[{"title":"Sunset","colors":["ff0000","#00FF00","nope",7]},{"colors":["0000ff"]}]})",
       {{"#FF0000", "Sunset"}, {"#00FF00", "Sunset"}, {"#0000FF", "warm Palette 2"}}},
      {"page cards by class and attribute",
       "<div class='palette'><span data-color='#aabbcc'></span><i style=\"background-color: rgb(1, 2, 3)\"></i>"
       "<b hex=#12345></b></div><li class=item><a style='background:#ABCDEF'>x</a></li>"
       "<p data-palette=3><em color=\"#ffffff\"></em></p><span data-color='#010101'>",
       {{"#AABBCC", "Warm 1"}, {"#010203", "Warm 1"}, {"#ABCDEF", "Warm 2"}, {"#FFFFFF", "Warm 3"},
        {"#010101", "Warm 3"}}},
      {"colours outside any card", "<span data-color='#aabbcc'></span>", {}},
      {"garbage", std::string("\x00\xff<<<>>>{{\"palettes\":", 21), {}},
      {"json that is not palettes", R"({"palettes":"x"})", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePaletteAnswer(c.body, "warm"), c.expected) << c.what;

  std::string huge = "<div class=palette>";
  for (int i = 0; i < 10000; ++i) huge += "<i data-color='#102030'></i>";
  // The list is cut at the limit; the colours before it are kept.
  EXPECT_EQ(parsePaletteAnswer(huge, "blue").size(), MAX_THEME_COLORS);
}

TEST(ThemePalettes, PageAddressFromTheSetting) {
  EXPECT_EQ(themePageAddress(std::nullopt, "neon"), "https://colorhunt.co/palettes/neon");
  // {theme} in the stored address is replaced by the theme's name.
  EXPECT_EQ(themePageAddress(std::string("http://127.0.0.1:8080/p?t={theme}"), "red"), "http://127.0.0.1:8080/p?t=red");
  EXPECT_EQ(themePageAddress(std::string(""), "red"), "https://colorhunt.co/palettes/red");
}

}  // namespace
}  // namespace tival
