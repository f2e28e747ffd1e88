#pragma once
#include <array>

namespace tival {

// The layout record: where the modules stand and how much the row of
// modules shrinks to fit the 1600 px view.
struct Geometry {
  std::array<double, 7> centers{};  // x of module centres, module 1 first
  int centerCount = 0;              // 0 until the first resize
  double baselineY = 395.0;
  double scale = 1.0;
  double effectiveSpacing = 190.0;
  double effectiveRingSpacing = 10.0;
  double effectiveStroke = 1.2;
  double peacockBaseX = 800.0;
  double peacockBaseY = 400.0;
  std::array<double, 2> doveCenters{};

  // Half the ring-1 width plus the gap to the outer nozzles (sweeps,
  // candelabra, bazookas are placed from it).
  double ringOneHalfWidth() const { return 15.0 * effectiveRingSpacing / 2.0; }
  double outerOffset() const { return 18.0 * scale + 5.0; }
};

// Recomputes scale, the effective spacings and the stroke width. Pass an
// empty value (NaN) to use the fallbacks 190 and 1.2.
void computeFit(Geometry& geometry, double simSpacing, double simWidth);

// Reference lines and module centres (after computeFit).
void layoutCenters(Geometry& geometry);

}  // namespace tival
