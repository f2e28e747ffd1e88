/*
 * Converts colours between text, packed 0xRRGGBB numbers, channel values and HSL, and blends
 * packed colours. Text input runs through norm, which settles the accepted spellings, except that
 * parseRgb reads the plain "#RRGGBB" form directly. hexToRgb and hexToHSL build on parseRgb, so
 * they accept the same texts and pass on its empty result for unreadable ones. The writers clamp
 * channels to 0..255, while blendRgb only masks them.
 */
#include "colour/ColorLib.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tival::ColorLib {
namespace {

// The cast matters because isxdigit is undefined for negative values, which a plain char may hold.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Reads the decimal digits at `pos`; the value saturates so that a long run
// of digits cannot overflow before it is clamped to 0..255.
bool readNumber(std::string_view s, size_t& pos, int& out) {
  const size_t start = pos;
  long long v = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    v = std::min<long long>(v * 10 + (s[pos] - '0'), 1000000);
    ++pos;
  }
  if (pos == start) return false;
  out = static_cast<int>(std::clamp<long long>(v, 0, 255));
  return true;
}

// Reads three whole numbers after whichever of "rgb(" or "rgba(" comes first. Spaces are allowed
// only after a comma, and nothing behind the third number is looked at: "rgba(300, 128, 0, 0.5)"
// gives "#FF8000", with 300 clamped and the alpha dropped.
std::optional<std::string> normRgbFunction(std::string_view s) {
  size_t pos = s.find("rgb(");
  size_t open = std::string_view::npos;
  const size_t rgba = s.find("rgba(");
  if (pos != std::string_view::npos && (rgba == std::string_view::npos || pos < rgba)) open = pos + 4;
  else if (rgba != std::string_view::npos) open = rgba + 5;
  if (open == std::string_view::npos) return std::nullopt;
  pos = open;
  int c[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= s.size() || s[pos] != ',') return std::nullopt;
      ++pos;
      while (pos < s.size() && s[pos] == ' ') ++pos;
    }
    if (!readNumber(s, pos, c[i])) return std::nullopt;
  }
  return rgbToHex(c[0], c[1], c[2]);
}

// Clamps before the cast, since casting a double outside int's range is undefined; NaN and
// infinities become 0.
int clampChannel(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0));
}

}  // namespace

// Gives "#RRGGBB" in capitals, or nothing. One '#' is removed wherever it stands, and three digits
// are doubled, so "f80" becomes "#FF8800". Spaces are not trimmed, so " #fff" is refused.
std::optional<std::string> norm(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.substr(0, 3) == "rgb") return normRgbFunction(text);
  std::string s(text);
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  if (s.size() == 3 && std::all_of(s.begin(), s.end(), isHexDigit))
    s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
  if (s.size() != 6 || !std::all_of(s.begin(), s.end(), isHexDigit)) return std::nullopt;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "#" + s;
}

// Each channel is blended and rounded by itself. The mask wraps instead of clamping, so t must
// stay within 0..1; a result of 256 would turn into 0.
std::uint32_t blendRgb(std::uint32_t from, std::uint32_t to, double t) {
  auto ch = [&](int shift) {
    const double a = (from >> shift) & 0xFF, z = (to >> shift) & 0xFF;
    return static_cast<std::uint32_t>(std::lround(lerp(a, z, t))) & 0xFF;
  };
  return (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

std::optional<std::uint32_t> parseRgb(std::string_view text) {
  // "#RRGGBB", the form the program writes, read without building text.
  if (text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), isHexDigit)) {
    std::uint32_t v = 0;
    // Digits sort before letters in ASCII, and | 0x20 makes a letter lower case: 'F' becomes 'f',
    // then 5 + 10 = 15.
    for (char c : text.substr(1)) v = v << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    return v;
  }
  auto n = norm(text);
  if (!n) return std::nullopt;
  // norm has ensured six hex digits after the '#', so stoul can neither throw nor exceed 24 bits.
  return static_cast<std::uint32_t>(std::stoul(n->substr(1), nullptr, 16));
}

std::optional<Rgb> hexToRgb(std::string_view text) {
  auto v = parseRgb(text);
  if (!v) return std::nullopt;
  return Rgb{int((*v >> 16) & 0xFF), int((*v >> 8) & 0xFF), int(*v & 0xFF)};
}

std::string rgbToHex(double r, double g, double b) {
  // Room for '#', six digits and the terminator; clamped channels never need more than two digits
  // each.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", clampChannel(r), clampChannel(g), clampChannel(b));
  return buf;
}

// Hue comes back in degrees, the other two in percent. #FF8000 has max 1 and min 0, so l = 50, s =
// 100 and h = 0.502 / 6 * 360, about 30. Greys skip the division by zero and get hue and
// saturation 0.
std::optional<Hsl> hexToHSL(std::string_view text) {
  auto rgb = hexToRgb(text);
  if (!rgb) return std::nullopt;
  const double r = rgb->r / 255.0, g = rgb->g / 255.0, b = rgb->b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  double h = 0, s = 0;
  if (mx != mn) {
    const double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 keeps hues between magenta and red positive: #FF0080 gives -0.502 + 6 = 5.498,
    // about 330 degrees.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return Hsl{h * 360, s * 100, l * 100};
}

std::string hslToHex(double h, double s, double l) {
  // Any finite hue is brought into one turn, so -30 becomes 330.
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360.0;
  h /= 360.0;
  s = std::clamp(s / 100.0, 0.0, 1.0);
  l = std::clamp(l / 100.0, 0.0, 1.0);
  auto hueToRgb = [](double p, double q, double t) {
    // h plus or minus a third is at most one turn out of range, so a single correction is enough.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double r, g, b;
  if (s == 0) {
    r = g = b = l;
  } else {
    // For 120, 100, 50: q = 1 and p = 0; green reads t = 1/3 and gets q, red and blue get p,
    // giving "#00ff00".
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    r = hueToRgb(p, q, h + 1.0 / 3);
    g = hueToRgb(p, q, h);
    b = hueToRgb(p, q, h - 1.0 / 3);
  }
  char buf[8];
  // Lower-case digits, unlike rgbToHex and norm, so pass the result through norm before comparing
  // it as text.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", clampChannel(r * 255), clampChannel(g * 255),
                clampChannel(b * 255));
  return buf;
}

}  // namespace tival::ColorLib

namespace tival::ColorLib {

// Both ends are included: 5 steps give t = 0, 0.25, 0.5, 0.75 and 1 for i from 0 to 4. A single
// step stays at `from` and avoids dividing by zero; i must stay below `steps`, because blendRgb
// does not clamp.
std::uint32_t fadeStep(std::uint32_t from, std::uint32_t to, int i, int steps) {
  return blendRgb(from, to, steps <= 1 ? 0.0 : double(i) / (steps - 1));
}

}  // namespace tival::ColorLib
