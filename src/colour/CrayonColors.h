#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tival {

struct NamedColor {
  std::string_view name;
  std::string_view hex;  // "#RRGGBB", upper case
};

// The crayon colour list, alphabetical by name. It is also the program's
// colour name list: every tooltip that names a colour looks it up here.
extern const std::array<NamedColor, 133> CRAYON_COLORS;

// The crayon name of a colour ("#cb4154", "CB4154", ...), or nothing. The
// built-in list is used, never a stored replacement.
std::optional<std::string> getColorNameFromHex(std::string_view hex);
// The same look-up for a packed 0xRRGGBB value, without building texts.
std::optional<std::string_view> colorNameOf(std::uint32_t rgb);

}  // namespace tival
