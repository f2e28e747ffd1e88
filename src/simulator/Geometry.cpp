/*
 * Fits the row of seven modules to the view: computeFit derives the shrink factor, and
 * layoutCenters then spreads the centres by the spacing it produced.
 */
#include "simulator/Geometry.h"

#include <algorithm>
#include <cmath>

#include "simulator/SimulatorCore.h"

namespace tival {

void computeFit(Geometry& g, double simSpacing, double simWidth) {
  const double s = std::isnan(simSpacing) ? 190.0 : simSpacing;
  const double width = std::isnan(simWidth) ? 1.2 : simWidth;
  const double ringOneWidth = 15.0 * SimulatorCore::BASE_SPECS.ringSpacing;
  const double desired = 6.0 * s + ringOneWidth;
  // The inner max keeps the divisor positive for a zero or negative spacing; the min means a
  // narrow row is never enlarged.
  g.scale = std::min(1.0, SimulatorCore::BASE_SPECS.fitLimit / std::max(1.0, desired));
  g.effectiveSpacing = s * g.scale;
  g.effectiveRingSpacing = SimulatorCore::BASE_SPECS.ringSpacing * g.scale;
  g.effectiveStroke = std::max(0.4, width * (0.75 * g.scale + 0.25));
}

void layoutCenters(Geometry& g) {
  g.baselineY = SimulatorCore::VIEW_HEIGHT - SimulatorCore::BASELINE_OFFSET;
  g.peacockBaseX = SimulatorCore::VIEW_WIDTH / 2.0;
  g.peacockBaseY = SimulatorCore::VIEW_HEIGHT - SimulatorCore::PEACOCK_BASE_OFFSET;
  // At spacing 190 the centres run from 230 to 1370, which puts the doves at 515 and 1085.
  for (int i = 0; i < 7; ++i) g.centers[i] = 800.0 + (i - 3) * g.effectiveSpacing;
  g.centerCount = 7;
  g.doveCenters = {(g.centers[1] + g.centers[2]) / 2.0, (g.centers[4] + g.centers[5]) / 2.0};
}

}  // namespace tival
