#pragma once
#include <cstdint>

namespace tival {

// The water-brightness rule for stroke colours, 0xRRGGBB in and out. A
// colour whose channels are all at most 2 is black and stays black at any
// brightness (the black of an unlit jet must not light up); any other colour
// has each channel multiplied by the brightness, rounded half up, capped at
// 255.
//
// Worked out for every batch of every frame: three multiplications cost
// less than any lookup, so nothing is cached.
std::uint32_t strokeColour(std::uint32_t rgb, double brightness);

}  // namespace tival
