/*
 * Each fill function writes a fixed show into a grid that makeShow has already sized and built. No
 * randomness is involved, so the same length gives the same show again. The grid must be long
 * enough for the fixed columns: the rich show writes up to column 100.
 */
#pragma once
// Shows built through the document's own edits, shared by tests and
// benchmarks.
#include "document/CellOps.h"
#include "document/GridModel.h"

namespace tival::sample {

// Callers vary only the start, the timer and the first action; the second action is the same in
// every wave.
inline WaveConfig waveConfig(int startCol, double timer, const char* action, const char* direction) {
  WaveConfig w;
  w.timer = timer;
  w.startCol = startCol;
  w.action1.individual = {"1", "3"};
  w.action1.direction = direction;
  w.action1.action = action;
  w.action2.group = "even";
  w.action2.direction = "rtl";
  w.action2.action = "wave-hold";
  w.action2.pulsate = 0.2;
  return w;
}

// A little of everything the file can hold.
inline void fillRichShow(State& state) {
  Grid& g = state.gridEls;
  g.at(rows::FIRST_WATER, 10).setWater(3);
  g.at(rows::FIRST_WATER, 10).mark = Mark::WaterLevel;
  g.at(rows::HELIX, 12).setWater(0);
  g.at(rows::HELIX, 12).mark = Mark::WaterLevel;
  for (int c = 20; c <= 30; ++c) paintCell(state, nullptr, rows::BACK_ROW, c, 0xCB4154);
  // The factor runs from 1 to 5, giving #100000 to #500000, the same ends that the gradient record
  // below names.
  for (int c = 40; c < 45; ++c) paintCell(state, nullptr, rows::MODULE_1 + 3, c, 0x100000 * (c - 39));
  setGradientSpan(g, rows::MODULE_1 + 3, 40, GradientData{40, 5, "#100000", "#500000"});
  paintCell(state, nullptr, rows::MODULE_1 + 1, 50, 0x00FF00);  // a side: its head shows "A"
  const WaveConfig w = waveConfig(60, 1.5, "wave", "ltr");
  // The last column is inclusive, hence the − 1.
  setWaveSpan(g, 60, 60 + w.spanColumns() - 1, w);
  setImportMarker(g, 90, 2, "700-001 701-000");
  setSweepValue(g, rows::SPEED, 15, '4');
  setSweepValue(g, rows::DIRECTION, 15, 'T');
  setSweepValue(g, rows::DISTANCE, 16, 'L');
  refreshSweepSummaries(state);
  setResetMark(g, 100, true);
  setNote(g, 5, "Chorus starts here and the whole fountain goes up");
  state.markers = {{1.5, "green"}, {3.25, "red"}, {4.0, "lrc"}};
}

// Every light changing each second, gradients, a wave every 10 s, water
// every 0.5 s and sweeps: the heavy end of real shows.
inline void fillDenseShow(State& state) {
  Grid& g = state.gridEls;
  const int cols = g.cols();
  std::uint32_t rgb = 0x102030;
  for (int c = 10; c < cols; c += 10) {
    for (int r = 0; r < ROW_COUNT; ++r) {
      if (!isLightRow(r)) continue;
      // Each colour is computed from the one before, so the order of the loops decides the
      // picture. The step runs through all 24-bit values before repeating, so a row never keeps
      // its colour from one block to the next.
      rgb = (rgb * 1103515245u + 12345u) & 0xFFFFFFu;
      for (int k = c; k < std::min(cols, c + 10); ++k) paintCell(state, nullptr, r, k, rgb);
    }
    if (c % 50 == 0) {
      // Every fifth block gets a gradient, moving on by three rows: column 50 uses MODULE_1 + 3,
      // and column 350 is back at MODULE_1.
      const int row = rows::MODULE_1 + 3 * ((c / 50) % 7);
      setGradientSpan(g, row, c, GradientData{c, 10, "#FF0000", "#0000FF"});
    }
  }
  for (int c = 5; c < cols; c += 5)
    for (int r = rows::FIRST_WATER; r <= rows::CURTAIN; ++r)
      if (isWaterRow(r) && r != rows::SPOUT) {
        // Levels run from 0 to 5 and go up by one every five columns, wrapping to 0.
        g.at(r, c).setWater((c / 5 + r) % 6);
        g.at(r, c).mark = Mark::WaterLevel;
      }
  for (int c = 100; c + 25 < cols; c += 100) {
    const WaveConfig w = waveConfig(c, 2.5, "wave", "both");
    setWaveSpan(g, c, c + w.spanColumns() - 1, w);
  }
  for (int c = 30; c < cols; c += 30) {
    setSweepValue(g, rows::SPEED, c, static_cast<char>('1' + (c / 30) % 7));
    setSweepValue(g, rows::DIRECTION, c, (c / 30) % 2 ? 'T' : 'O');
    // Direction flips at every step and distance at every second one, so all four pairs occur: T/L
    // at 30, O/S at 60, T/S at 90, O/L at 120.
    setSweepValue(g, rows::DISTANCE, c, (c / 60) % 2 ? 'S' : 'L');
  }
  refreshSweepSummaries(state);
}

// One colour at column 1 and little else.
inline void fillSparseShow(State& state) {
  paintCell(state, nullptr, rows::BACK_ROW, 1, 0xFFA500);
  state.gridEls.at(rows::FIRST_WATER, 50).setWater(2);
}

inline void makeShow(State& state, double seconds) {
  // build receives only the state, so the duration has to be in it first.
  setDuration(state, seconds);
  build(state);
}

}  // namespace tival::sample
