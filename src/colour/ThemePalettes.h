#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/ExtendedPalette.h"

namespace tival {

struct PaletteTheme {
  std::string_view value;  // "popular"
  std::string_view label;  // "Popular"
};
// The themes of the palette-website pane, in menu order.
extern const std::array<PaletteTheme, 19> PALETTE_THEMES;

// A palette-website colour: its name is the hex, `palette` the card it
// belongs to.
struct ThemeColor {
  std::string hex;      // "#RRGGBB"
  std::string palette;  // the card's name
  bool operator==(const ThemeColor&) const = default;
};

// The built-in palettes of a theme, used when the website cannot be
// reached: 30 palettes of 4 colours for a theme with its own list, the 8
// default palettes for the others; palette k is "<Theme> Palette k".
std::vector<ThemeColor> builtInPalettes(std::string_view theme);

// Reads the website's answer as untrusted text: a JSON object with a
// `palettes` array (each palette's `colors`, named by its `title`, else
// "<theme> Palette k"), or a web page whose palette cards (elements marked
// as an item or a palette, or with a palette attribute) give the colours of
// their colour elements (a colour, hex or background-colour value; rgb(...)
// converted), six-digit colours only, card k named "<Theme> k". At most
// MAX_THEME_COLORS colours are read; nothing when there are none.
inline constexpr std::size_t MAX_THEME_COLORS = 4000;
std::vector<ThemeColor> parsePaletteAnswer(std::string_view body, std::string_view theme);

// The palette website's page address for a theme: the stored address (a
// setting; "{theme}" stands for the theme's value) or the default one.
inline constexpr const char* PALETTE_SITE_KEY = "extendedPalette.siteAddress";
inline constexpr const char* DEFAULT_PALETTE_SITE = "https://colorhunt.co/palettes/{theme}";
std::string themePageAddress(const std::optional<std::string>& stored, std::string_view theme);

// The theme's value with its first letter upper-cased ("Neon").
std::string themeTitle(std::string_view theme);

}  // namespace tival
