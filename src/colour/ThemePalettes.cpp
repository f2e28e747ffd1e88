/*
 * Turns a theme name into a flat list of hex colours, each carrying the name of the palette it
 * came from. parsePaletteAnswer reads fetched text: it tries a JSON object first and otherwise
 * scans the tags of a web page, and both readers pass colours through ColorLib::norm and stop at
 * MAX_THEME_COLORS. builtInPalettes needs no input text: it works from fixed tables and hue
 * arithmetic, so a caller can turn to it when parsing gives an empty list. No state is kept
 * between calls. Colours of one palette stand next to each other in the result, so a caller can
 * group them by name.
 */
#include "colour/ThemePalettes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "colour/ColorLib.h"
#include "util/Json.h"

namespace tival {

// The value is also the key looked up in LOOKS; a theme with no row there, such as "new", "random"
// or "colorful", gets DEFAULT_PALETTES. The size is part of the type declared in the header, so
// adding a theme means changing both places.
const std::array<PaletteTheme, 19> PALETTE_THEMES = {{
    {"popular", "Popular"}, {"new", "New & Trending"}, {"random", "Random"}, {"pastel", "Pastel"},
    {"dark", "Dark"},       {"light", "Light"},        {"neon", "Neon"},     {"retro", "Retro"},
    {"vintage", "Vintage"}, {"warm", "Warm"},          {"cool", "Cool"},     {"colorful", "Colorful"},
    {"blue", "Blue"},       {"red", "Red"},            {"green", "Green"},   {"yellow", "Yellow"},
    {"purple", "Purple"},   {"pink", "Pink"},          {"orange", "Orange"},
}};

namespace {

using Four = std::array<std::string_view, 4>;

// The loop in builtInPalettes runs to a literal 8 and must change along with the size of this
// table.
constexpr Four DEFAULT_PALETTES[8] = {
    {"#667EEA", "#764BA2", "#F093FB", "#4FACFE"}, {"#43E97B", "#38F9D7", "#FA709A", "#FEE140"},
    {"#30CFD0", "#330867", "#A8EDEA", "#FED6E3"}, {"#FA8BFF", "#2BD2FF", "#2BFF88", "#F093FB"},
    {"#FF9A9E", "#FECFEF", "#FFA7C4", "#E4A5FF"}, {"#A1C4FD", "#C2E9FB", "#D4FC79", "#96E6A1"},
    {"#FDEB71", "#F8D800", "#FFA500", "#FF6B6B"}, {"#00C9FF", "#92FE9D", "#00F260", "#0575E6"},
};

// How a theme's own palettes are drawn: a hue band, saturation and
// lightness (percent); palette 1 may be given as it is.
struct ThemeLook {
  std::string_view theme;
  // Hue is in degrees and the band may run past 360: "warm" starts at 350 with a span of 70, so it
  // passes through 0 and ends at 60.
  double hueFrom, hueSpan, saturation, lightness;
  // Used for palette 1 alone; without it palette 1 is computed like the others.
  std::optional<Four> first;
};
const ThemeLook LOOKS[] = {
    {"popular", 0, 360, 60, 50, Four{"#222831", "#393E46", "#00ADB5", "#EEEEEE"}},
    {"neon", 0, 360, 100, 55, Four{"#FF006E", "#FB5607", "#FFBE0B", "#8338EC"}},
    {"pastel", 0, 360, 70, 85, std::nullopt},
    {"dark", 0, 360, 40, 20, std::nullopt},
    {"light", 0, 360, 45, 90, std::nullopt},
    {"warm", 350, 70, 80, 55, std::nullopt},
    {"cool", 170, 90, 65, 50, std::nullopt},
    {"retro", 0, 360, 50, 55, std::nullopt},
    {"vintage", 0, 360, 30, 60, std::nullopt},
    {"blue", 195, 50, 70, 50, std::nullopt},
    {"red", 345, 30, 75, 50, std::nullopt},
    {"green", 85, 70, 60, 45, std::nullopt},
    {"yellow", 42, 20, 90, 60, std::nullopt},
    {"purple", 255, 45, 55, 50, std::nullopt},
    {"pink", 310, 40, 75, 70, std::nullopt},
    {"orange", 18, 24, 90, 55, std::nullopt},
};
constexpr int THEME_PALETTES = 30;

// Black stands in when norm gives nothing, so callers have no missing colour to handle.
std::string upperHex(const std::string& hex) { return ColorLib::norm(hex).value_or("#000000"); }

// Colour i of palette k: hues spread by the golden ratio inside the band,
// lightness stepped across the four colours.
std::string themeColour(const ThemeLook& look, int k, int i) {
  // For k = 2, i = 1 this is 1.236 + 0.27 = 1.506, so the colour sits 0.506 of the way through the
  // band. The fmod keeps the result below 1, whatever the palette number.
  const double spread = std::fmod(k * 0.618033988749895 + i * 0.27, 1.0);
  // Wraps bands that pass 360: "warm" at a spread of 0.5 gives 350 + 35 + 360 = 745, which becomes
  // 25.
  const double hue = std::fmod(look.hueFrom + spread * look.hueSpan + 360.0, 360.0);
  // The four offsets are -12, -4, +4 and +12 percent. For "pastel" (85) that gives 73, 81, 89 and
  // 97, and the last is held at 95.
  const double lightness = std::clamp(look.lightness + (i - 1.5) * 8.0, 5.0, 95.0);
  return upperHex(ColorLib::hslToHex(hue, look.saturation, lightness));
}

// The copy has the same length as the source, so an offset found in it can be used on the original
// text; the callers below depend on that. The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes of UTF-8 text can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A six-digit colour from a web page's value: "#RRGGBB" or rgb(r, g, b).
std::optional<std::string> pageColour(std::string_view value) {
  const std::size_t hash = value.find('#');
  if (hash != std::string_view::npos && hash + 7 <= value.size()) {
    const std::string_view digits = value.substr(hash + 1, 6);
    const bool six = std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // A seventh hex digit means a longer value, such as eight digits with an alpha part; it is
    // passed over rather than cut down to six.
    const bool more = hash + 7 < value.size() && std::isxdigit(static_cast<unsigned char>(value[hash + 7]));
    if (six && !more) return ColorLib::norm("#" + std::string(digits));
  }
  const std::size_t rgb = lower(value).find("rgb");
  if (rgb != std::string::npos) {
    const std::size_t close = value.find(')', rgb);
    if (close != std::string_view::npos) return ColorLib::norm(value.substr(rgb, close - rgb + 1));
  }
  return std::nullopt;
}

// The value of `name` in a tag's attribute text (quoted or bare).
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  const std::string low = lower(tag);
  std::size_t at = 0;
  while ((at = low.find(name, at)) != std::string::npos) {
    // The name must follow white space, which keeps a search for "color" from matching inside
    // "data-color". Position 0 belongs to the tag's own name.
    const bool startsWord = at > 0 && (std::isspace(static_cast<unsigned char>(low[at - 1])) != 0);
    std::size_t p = at + name.size();
    while (p < low.size() && std::isspace(static_cast<unsigned char>(low[p]))) ++p;
    // A hit that is not a whole name followed by "=" is skipped and the search goes on behind it,
    // as for "color" in "color-mode=1".
    if (!startsWord || p >= low.size() || low[p] != '=') {
      at += name.size();
      continue;
    }
    ++p;
    while (p < low.size() && std::isspace(static_cast<unsigned char>(low[p]))) ++p;
    // An "=" with nothing behind it gives an empty value, which differs from the nullopt of an
    // absent attribute.
    if (p >= tag.size()) return std::string();
    const char quote = tag[p];
    if (quote == '"' || quote == '\'') {
      const std::size_t end = tag.find(quote, p + 1);
      return std::string(tag.substr(p + 1, end == std::string_view::npos ? std::string_view::npos : end - p - 1));
    }
    std::size_t end = p;
    while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
    return std::string(tag.substr(p, end - p));
  }
  return std::nullopt;
}

// Matches by substring and without regard to case: class="Palette-box" and class="list-item" both
// mark a card.
bool isCard(std::string_view tag) {
  if (auto cls = attribute(tag, "class")) {
    const std::string c = lower(*cls);
    if (c.find("palette") != std::string::npos || c.find("item") != std::string::npos) return true;
  }
  return lower(tag).find("data-palette") != std::string::npos;
}

// The first usable colour wins, the attributes in the order listed and then the style. An
// attribute whose value is no colour does not end the search.
std::optional<std::string> tagColour(std::string_view tag) {
  for (const char* name : {"data-color", "color", "data-hex", "hex"})
    if (auto v = attribute(tag, name))
      if (auto c = pageColour(*v)) return c;
  if (auto style = attribute(tag, "style")) {
    const std::string s = lower(*style);
    for (const char* key : {"background-color", "background"}) {
      const std::size_t at = s.find(key);
      if (at == std::string::npos) continue;
      // Cutting at ";" keeps later declarations out: for "background:none;color:#112233" the piece
      // examined is "background:none", which gives no colour.
      const std::size_t end = s.find(';', at);
      if (auto c = pageColour(std::string_view(*style).substr(at, end == std::string::npos ? std::string::npos : end - at)))
        return c;
    }
  }
  return std::nullopt;
}

// Scans the tags once without building a tree. A card tag opens a card and the tags after it
// supply its colours until the next card tag; closing tags are skipped and do not end it.
std::vector<ThemeColor> parsePage(std::string_view body, std::string_view theme) {
  std::vector<ThemeColor> out;
  int cards = 0;
  bool inCard = false, cardHasColour = false;
  std::size_t pos = 0;
  while (out.size() < MAX_THEME_COLORS && (pos = body.find('<', pos)) != std::string_view::npos) {
    const std::size_t end = body.find('>', pos);
    if (end == std::string_view::npos) break;
    const std::string_view tag = body.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    if (tag.empty() || tag[0] == '/' || tag[0] == '!') continue;
    if (isCard(tag)) {
      inCard = true;
      cardHasColour = false;
      continue;
    }
    if (!inCard) continue;
    if (auto c = tagColour(tag)) {
      // A card gets its number with its first colour, so cards without colours leave no gaps in
      // the names.
      if (!cardHasColour) ++cards;
      cardHasColour = true;
      out.push_back({*c, themeTitle(theme) + " " + std::to_string(cards)});
    }
  }
  return out;
}

std::vector<ThemeColor> parseJson(const Json& j, std::string_view theme) {
  std::vector<ThemeColor> out;
  const auto palettes = j.find("palettes");
  if (palettes == j.end() || !palettes->is_array()) return out;
  int k = 0;
  for (const Json& p : *palettes) {
    // Counted before the checks, so an untitled palette is named by its place in the array even
    // when earlier entries were skipped.
    ++k;
    if (!p.is_object()) continue;
    const auto colours = p.find("colors");
    if (colours == p.end() || !colours->is_array()) continue;
    const auto title = p.find("title");
    const std::string name = title != p.end() && title->is_string() && !title->get_ref<const std::string&>().empty()
                                 ? title->get<std::string>()
                                 : std::string(theme) + " Palette " + std::to_string(k);
    for (const Json& c : *colours) {
      if (out.size() >= MAX_THEME_COLORS) return out;
      if (!c.is_string()) continue;
      std::string text = c.get<std::string>();
      // Accepts codes written without the sign: "FF0000" becomes "#FF0000" before norm judges it.
      if (text.empty() || text[0] != '#') text = "#" + text;
      if (auto hex = ColorLib::norm(text)) out.push_back({*hex, name});
    }
  }
  return out;
}

}  // namespace

std::string themePageAddress(const std::optional<std::string>& stored, std::string_view theme) {
  std::string address = stored && !stored->empty() ? *stored : std::string(DEFAULT_PALETTE_SITE);
  const std::size_t at = address.find("{theme}");
  // Replaces the first placeholder, 7 being the length of "{theme}". An address without one is
  // used unchanged for each theme.
  if (at != std::string::npos) address.replace(at, 7, theme);
  return address;
}

std::string themeTitle(std::string_view theme) {
  std::string t(theme);
  if (!t.empty()) t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  return t;
}

// The result is not empty for any theme: 8 x 4 = 32 colours from the default table, or 30 x 4 =
// 120 for a theme found in LOOKS.
std::vector<ThemeColor> builtInPalettes(std::string_view theme) {
  std::vector<ThemeColor> out;
  const std::string title = themeTitle(theme);
  auto add = [&](int k, const std::string& hex) { out.push_back({hex, title + " Palette " + std::to_string(k)}); };
  const auto look = std::find_if(std::begin(LOOKS), std::end(LOOKS), [&](const ThemeLook& l) { return l.theme == theme; });
  if (look == std::end(LOOKS)) {
    for (int k = 0; k < 8; ++k)
      for (std::string_view hex : DEFAULT_PALETTES[k]) add(k + 1, std::string(hex));
    return out;
  }
  for (int k = 1; k <= THEME_PALETTES; ++k)
    for (int i = 0; i < 4; ++i)
      add(k, k == 1 && look->first ? std::string((*look->first)[static_cast<std::size_t>(i)]) : themeColour(*look, k, i));
  return out;
}

std::vector<ThemeColor> parsePaletteAnswer(std::string_view body, std::string_view theme) {
  const std::size_t first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && body[first] == '{') {
    // The last argument turns exceptions off: malformed JSON yields a discarded value, is_object()
    // is then false, and the text goes on to the page reader.
    const Json j = Json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_object()) return parseJson(j, theme);
  }
  return parsePage(body, theme);
}

}  // namespace tival
