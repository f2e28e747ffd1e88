/*
 * Fills an already built grid in passes: colours, fades, water, sweeps, waves and reset marks,
 * where later passes may write over earlier ones. All choices come from the caller's generator, so
 * adding or moving one draw changes everything after it.
 */
#pragma once
// Seeded random shows for tests that hold two paths against each other.
#include <algorithm>
#include <random>

#include "colour/ColorLib.h"
#include "ctl/CtlTables.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "support/SampleShows.h"

namespace tival::sample {

// `density` scales how much happens per minute (1: a busy show). Gradients
// colour their cells step by step as the gradient tool does; waves never
// use "all-off", whose water playback holds back on purpose.
inline void fillRandomShow(State& state, std::mt19937& rng, double density) {
  Grid& g = state.gridEls;
  const int cols = g.cols();
  const double minutes = cols / 600.0;
  // 600 columns make a minute, so 400 per minute at density 0.5 over 300 columns gives 100. The
  // result is at least 1, even for density 0.
  auto count = [&](double perMinute) { return std::max(1, static_cast<int>(perMinute * minutes * density)); };
  // Gives 1 to cols − 1, never column 0; the grid needs at least two columns, or this would divide
  // by zero.
  auto col = [&] { return 1 + static_cast<int>(rng() % static_cast<unsigned>(cols - 1)); };
  auto colour = [&] { return rng() % 4 == 0 ? 0u : (rng() & 0xFFFFFFu); };
  auto hex = [](std::uint32_t rgb) { return ColorLib::rgbToHex((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
  std::vector<int> lightRows, fadeRows, waterRows;
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (isLightRow(r)) lightRows.push_back(r);
    if (isLightRow(r) && gradientTimerCode(getRowLabel(r))) fadeRows.push_back(r);
    if (isWaterRow(r) && r != rows::SPOUT && r != rows::HELIX) waterRows.push_back(r);
  }
  for (int i = 0; i < count(400); ++i) {
    const int row = lightRows[rng() % lightRows.size()], c = col();
    const std::uint32_t rgb = colour();
    // The bound is drawn again on each pass, so a run has at least one cell and at most 20.
    for (int k = c; k < std::min(cols, c + 1 + static_cast<int>(rng() % 20)); ++k) paintCell(state, nullptr, row, k, rgb);
  }
  for (int i = 0; i < count(20); ++i) {
    const int row = fadeRows[rng() % fadeRows.size()], c = col();
    // Cut to the columns left, so the fade stays in the grid; from the last column it is a single
    // step.
    const int steps = std::min(cols - c, 2 + static_cast<int>(rng() % 30));
    const std::uint32_t from = rng() & 0xFFFFFFu, to = rng() & 0xFFFFFFu;
    for (int k = 0; k < steps; ++k) paintCell(state, nullptr, row, c + k, ColorLib::fadeStep(from, to, k, steps));
    setGradientSpan(g, row, c, GradientData{c, steps, hex(from), hex(to)});
  }
  for (int i = 0; i < count(300); ++i) {
    const int row = waterRows[rng() % waterRows.size()], c = col();
    g.at(row, c).setWater(static_cast<int>(rng() % 6));
    g.at(row, c).mark = Mark::WaterLevel;
  }
  for (int i = 0; i < count(30); ++i) {
    const int c = col();
    setSweepValue(g, rows::SPEED, c, static_cast<char>('0' + rng() % 8));
    if (rng() % 2) setSweepValue(g, rows::DIRECTION, c, rng() % 2 ? 'T' : 'O');
    if (rng() % 2) setSweepValue(g, rows::DISTANCE, c, rng() % 2 ? 'S' : 'L');
  }
  refreshSweepSummaries(state);
  const char* actions[] = {"wave", "wave-hold", "pulsate", "singular"};
  const char* directions[] = {"ltr", "rtl", "both"};
  for (int i = 0; i < count(4); ++i) {
    const int c = col();
    const WaveConfig w = waveConfig(c, 0.5 + (rng() % 30) / 10.0, actions[rng() % 4], directions[rng() % 3]);
    // A wave that would pass the end is dropped, so the count is an upper limit.
    if (c + w.spanColumns() < cols) setWaveSpan(g, c, c + w.spanColumns() - 1, w);
  }
  for (int i = 0; i < count(2); ++i) setResetMark(g, col(), true);
}

}  // namespace tival::sample
