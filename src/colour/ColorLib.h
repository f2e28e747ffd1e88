#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tival {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Hsl {
  double h = 0;  // degrees 0..360
  double s = 0;  // percent
  double l = 0;  // percent
};

// The one colour conversion library of the program. Every routine that reads
// a colour from the user, a file or the drawing layer goes through `norm`.
namespace ColorLib {

// "#RRGGBB" upper case from "#abc", "abc", "#aabbcc", "rgb(r, g, b)" or
// "rgba(r, g, b, a)"; nothing for anything else.
std::optional<std::string> norm(std::string_view text);
std::optional<Rgb> hexToRgb(std::string_view text);
// Each channel rounded and clamped to 0..255; "#RRGGBB" upper case.
std::string rgbToHex(double r, double g, double b);
std::optional<Hsl> hexToHSL(std::string_view text);
// "#rrggbb" in lower case.
std::string hslToHex(double h, double s, double l);
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
// The packed colour a share t of the way from `from` to `to`, each channel
// rounded (a gradient's colour at one of its columns).
std::uint32_t blendRgb(std::uint32_t from, std::uint32_t to, double t);

// Step `i` of a fade over `steps` columns from `from` to `to` (packed
// 0xRRGGBB): step 0 is `from`, the last is `to`, each channel rounded. The
// gradient tools colour their cells by it, and a replay of a CTL file fades
// a light by it between the fade's two colours.
std::uint32_t fadeStep(std::uint32_t from, std::uint32_t to, int i, int steps);

// The packed 0xRRGGBB value of a colour text, or nothing.
std::optional<std::uint32_t> parseRgb(std::string_view text);

}  // namespace ColorLib
}  // namespace tival
