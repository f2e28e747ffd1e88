/*
 * Splits a packed colour into channels, scales each and repacks them; the input's top byte is
 * dropped on every path.
 */
#include "simulator/StrokeColour.h"

#include <algorithm>
#include <cmath>

namespace tival {

std::uint32_t strokeColour(std::uint32_t rgb, double brightness) {
  const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (r <= 2 && g <= 2 && b <= 2) return 0;
  if (brightness == 1.0) return rgb & 0xffffffu;  // nearest(c · 1) is c
  auto scale = [brightness](int c) {
    // Uncapped, 200 at brightness 1.5 would give 300 and spill into the bits above its channel.
    return static_cast<std::uint32_t>(std::min(255.0, std::floor(c * brightness + 0.5)));
  };
  return (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

}  // namespace tival
