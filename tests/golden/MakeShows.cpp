// Writes the random shows under tests/data/golden/shows that the golden
// output check exports and renders. Built on demand only:
//   cmake --build build/test --target golden_make_shows
//   build/test/golden_make_shows tests/data/golden/shows
// The shows are committed, so the check never depends on this program's
// output staying the same; regenerate only to add shows.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "document/CellOps.h"
#include "document/CommandCache.h"
#include "document/FountainFiles.h"
#include "document/GridModel.h"
#include "document/HostFS.h"
#include "host/FileService.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "../support/FakeDialogs.h"
#include "../support/SampleShows.h"

using namespace tival;

namespace {

// Fills a show with random content from the given generator. Each draw depends on those before it,
// so adding, removing or moving one changes everything that follows in the show.
void fillRandomShow(State& state, std::mt19937& rng) {
  Grid& g = state.gridEls;
  const int cols = g.cols();
  // Gives a column from 1 to cols - 1, never column 0. The grid needs at least two columns, or the
  // remainder would be taken by zero.
  auto col = [&] { return 1 + int(rng() % (cols - 1)); };
  std::vector<int> lightRows, waterRows;
  for (int r = 0; r < ROW_COUNT; ++r) {
    if (isLightRow(r)) lightRows.push_back(r);
    if (isWaterRow(r)) waterRows.push_back(r);
  }
  for (int i = 0; i < 160; ++i) {
    const int row = lightRows[rng() % lightRows.size()];
    const int c = col();
    const int len = 1 + int(rng() % 12);
    // About one run in four is painted with colour 0, the others with a random 24-bit colour.
    const std::uint32_t rgb = rng() % 4 == 0 ? 0 : (rng() & 0xFFFFFF);
    for (int k = c; k < std::min(cols, c + len); ++k) paintCell(state, nullptr, row, k, rgb);
  }
  for (int i = 0; i < 6; ++i) {
    // Picks one of seven rows that lie three apart, starting at MODULE_1.
    const int row = rows::MODULE_1 + 3 * int(rng() % 7);
    const int c = col();
    const int count = 3 + int(rng() % 15);
    setGradientSpan(g, row, c, GradientData{c, count, "#FF0000", "#0000FF"});
  }
  for (int i = 0; i < 140; ++i) {
    const int row = waterRows[rng() % waterRows.size()];
    // These two rows are filled separately below, where their columns are chosen so that they do
    // not clash.
    if (row == rows::SPOUT || row == rows::HELIX) continue;
    const int c = col();
    g.at(row, c).setWater(int(rng() % 6));
    g.at(row, c).mark = Mark::WaterLevel;
  }
  // The Spout in one half, the Helix in the other: they never overlap.
  g.at(rows::SPOUT, cols / 8).setWater(3);
  g.at(rows::SPOUT, cols / 8).mark = Mark::WaterLevel;
  g.at(rows::SPOUT, cols / 3).setWater(0);
  g.at(rows::SPOUT, cols / 3).mark = Mark::WaterLevel;
  g.at(rows::HELIX, cols / 2).setWater(4);
  g.at(rows::HELIX, cols / 2).mark = Mark::WaterLevel;
  for (int i = 0; i < 12; ++i) {
    const int c = col();
    setSweepValue(g, rows::SPEED, c, static_cast<char>('0' + rng() % 8));
    if (rng() % 2) setSweepValue(g, rows::DIRECTION, c, rng() % 2 ? 'T' : 'O');
    if (rng() % 2) setSweepValue(g, rows::DISTANCE, c, rng() % 2 ? 'S' : 'L');
  }
  // Runs after the last sweep value is set, so that the summaries cover them all.
  refreshSweepSummaries(state);
  // Waves start between columns 40 and 79 and then follow 120 to 199 columns apart. None starts
  // within the last 40 columns.
  for (int c = 40 + int(rng() % 40); c + 40 < cols; c += 120 + int(rng() % 80)) {
    const char* actions[] = {"wave", "wave-hold", "pulsate"};
    const char* directions[] = {"ltr", "rtl", "both"};
    const WaveConfig w = sample::waveConfig(c, 0.5 + (rng() % 30) / 10.0, actions[rng() % 3], directions[rng() % 3]);
    // The span's last column is start + length - 1, held inside the grid.
    setWaveSpan(g, c, std::min(cols - 1, c + w.spanColumns() - 1), w);
  }
  for (int i = 0; i < 3; ++i) setResetMark(g, col(), true);
  for (int i = 0; i < 3; ++i) setNote(g, col(), "Note " + std::to_string(i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: golden_make_shows OUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const double durations[] = {12, 30, 45, 60, 90, 25};
  for (int n = 0; n < 6; ++n) {
    // Each show has its own seed, from 1000 to 1005, so its content does not depend on the shows
    // made before it.
    std::mt19937 rng(1000 + n);
    State state;
    sample::makeShow(state, durations[n]);
    fillRandomShow(state, rng);
    CommandCache cache;
    FakeDialogs dialogs;
    FileService noFiles({});  // the shows are written below, not through the editor
    HostFS fs(noFiles, &dialogs);
    MemorySettingsStore settings;
    ManualScheduler scheduler;
    FountainFiles files(state, cache, fs, dialogs, settings, scheduler);
    // A fixed clock keeps the time of the run out of the generated text.
    files.setClock([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767225600000)); });
    const std::string path = out + "/random-" + std::to_string(n + 1) + ".fountain";
    // Binary mode keeps line ends as they are on every platform. The stream is a temporary and
    // closes at the end of the statement, before the path is printed. It does not create folders,
    // so OUT_DIR must already exist.
    std::ofstream(path, std::ios::binary) << files.fountainText();
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
