#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "ctl/CTLGenerator.h"
#include "ctl/CtlTables.h"
#include "document/CellOps.h"
#include "document/GridModel.h"

namespace tival {
namespace {

// A module takes three rows, the head and then its left and right side, so the next head is three
// rows down.
constexpr int MODULE_2 = rows::MODULE_1 + 3;

// A newline at the very end adds no entry, so the size of the result is the number of lines,
// header included.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The line of a time, or "" when the file has none.
std::string lineAt(const std::string& text, const std::string& time) {
  // The space after the time must match as well, and the first hit wins, so a second line for the
  // same time would not be noticed here.
  for (const auto& l : lines(text))
    if (l.rfind(time + " ", 0) == 0) return l;
  return "";
}

class CtlExport : public ::testing::Test {
 protected:
  void SetUp() override { makeShow(30.0); }
  void makeShow(double seconds) {
    setDuration(state, seconds);
    build(state);
  }
  // Both ends are painted, so 10 to 20 is eleven columns. A failing ASSERT_TRUE leaves only this
  // helper, and the calling test goes on.
  void paintRun(int row, int c0, int c1, std::uint32_t rgb) {
    for (int c = c0; c <= c1; ++c) ASSERT_TRUE(paintCell(state, &cache, row, c, rgb));
  }
  std::string exportText() { return gen.generateCTLFile(); }

  State state;
  CommandCache cache;
  WaveConfigCache waves;
  // Must stay below the three members it is built from, as members are initialised in the order of
  // their declaration.
  CTLGenerator gen{state, cache, waves};
};

// Even with nothing painted, column 0 sends its two resets and the seven module heads in black.
// Tests that count lines build on this: 2 is an empty show, 3 means exactly one more line.
TEST_F(CtlExport, EmptyShowHasHeaderAndColumnZeroOnly) {
  EXPECT_EQ(exportText(),
            "Created by Norvane Velmoran v3.3.5\n"
            "00:00.0 099-000 255-000 017-000000 018-000000 019-000000 020-000000 021-000000 "
            "022-000000 023-000000\n");
}

TEST_F(CtlExport, BackRowColourIsWrittenOnlyWhenItChanges) {
  paintRun(rows::BACK_ROW, 10, 20, 0xFF0000);
  std::string text = exportText();
  EXPECT_EQ(lineAt(text, "00:01.0"), "00:01.0 057-FF0000");
  // Header, column 0 and one change. Columns 11 to 20 repeat the red, and the unpainted column 21
  // does not send an off.
  EXPECT_EQ(lines(text).size(), 3u) << text;

  // Black is a colour like any other here, unlike a blank cell, so painting it after the red gives
  // a line of its own.
  paintRun(rows::BACK_ROW, 21, 25, 0x000000);
  text = exportText();
  EXPECT_EQ(lineAt(text, "00:01.0"), "00:01.0 057-FF0000");
  EXPECT_EQ(lineAt(text, "00:02.1"), "00:02.1 057-000000");
  EXPECT_EQ(lines(text).size(), 4u) << text;
}

TEST_F(CtlExport, GradientWritesStartTimerAndEndThenStaysQuiet) {
  // The colours differ from cell to cell, so without the span each of these columns would be a
  // change and get its own line.
  for (int c = 50; c < 65; ++c) paintCell(state, &cache, MODULE_2, c, 0xFF0000 + (c - 50));
  paintCell(state, &cache, MODULE_2, 64, 0x0000FF);
  setGradientSpan(state.gridEls, MODULE_2, 50, GradientData{50, 15, "#FF0000", "#0000FF"});
  const std::string text = exportText();
  // The whole fade goes out at its first column: start colour, timer, end colour. The timer code
  // is the colour code plus 100, and 015 is the span's length in columns.
  EXPECT_EQ(lineAt(text, "00:05.0"), "00:05.0 018-FF0000 118-015 018-0000FF");
  // Runs past column 64, the last of the span, because the end colour was already sent at the
  // start and must not be sent again there.
  for (int c = 51; c < 80; ++c)
    EXPECT_EQ(lineAt(text, CTLGenerator::ctlTimeText(c)), "") << c;
}

TEST_F(CtlExport, GradientOnARowWithoutTimerCodeIsSkipped) {
  const int light1 = rows::PEACOCK_LIGHTS + 1;
  paintRun(light1, 50, 52, 0x00FF00);
  setGradientSpan(state.gridEls, light1, 50, GradientData{50, 3, "#00FF00", "#00FF00"});
  // No fade for the peacock lights: the first cell is written as a plain
  // colour and no timer appears.
  const std::string text = exportText();
  EXPECT_EQ(lineAt(text, "00:05.0"), "00:05.0 536-00FF00");
}

TEST_F(CtlExport, SweepNeedsAllThreeValues) {
  setSweepValue(state.gridEls, rows::DIRECTION, 10, 'T');
  setSweepValue(state.gridEls, rows::SPEED, 30, '4');
  std::string text = exportText();
  EXPECT_EQ(lineAt(text, "00:01.0"), "");
  EXPECT_EQ(lineAt(text, "00:03.0"), "");
  setSweepValue(state.gridEls, rows::DISTANCE, 40, 'S');
  text = exportText();
  // Each value is held from the column where it was set. With T at 10 and speed 4 at 30, the
  // command can only come out at 40, where the distance completes the three.
  EXPECT_EQ(lineAt(text, "00:04.0"), "00:04.0 033-065");

  // Speed 0 stops the sweeps whatever else is known.
  setSweepValue(state.gridEls, rows::DIRECTION, 50, 'O');
  // Only the speed changes here; the direction O from column 50 is held, which is why the stop
  // goes out under 034 and not 033.
  setSweepValue(state.gridEls, rows::SPEED, 60, '0');
  text = exportText();
  EXPECT_EQ(lineAt(text, "00:05.0"), "00:05.0 034-065") << "Moderato, Opposed, Short";
  EXPECT_EQ(lineAt(text, "00:06.0"), "00:06.0 034-000");
}

TEST_F(CtlExport, WaveWithTimerAndModules) {
  WaveConfig cfg;
  cfg.action1.individual = {"1", "3"};
  cfg.action1.direction = "ltr";
  cfg.action1.action = "wave";
  cfg.timer = 2.5;
  cfg.startCol = 40;
  // The last column of the span is inclusive, hence the minus one.
  setWaveSpan(state.gridEls, 40, 40 + cfg.spanColumns() - 1, cfg);
  const std::string text = exportText();
  // The timer is in hundredths, and the plain wave adds 100 to it: 250 + 100 = 350. Modules 1 and
  // 3 then each get the same action value, and the rest of the span stays silent.
  EXPECT_EQ(lineAt(text, "00:04.0"), "00:04.0 090-350 217-016 219-016");
  EXPECT_EQ(lineAt(text, "00:04.1"), "");
  EXPECT_EQ(gen.generateWaveCommands(cfg, 40), (std::vector<std::string>{"090-350", "217-016", "219-016"}));
}

TEST_F(CtlExport, WaveCommandRules) {
  struct Case {
    const char* what;
    WaveConfig cfg;
    int col;
    std::vector<std::string> expected;
  };
  WaveConfig longWave;
  longWave.timer = 12.5;
  longWave.action1 = {{}, "all", "both", "wave", 0};
  WaveConfig pulsing;
  pulsing.timer = 1.0;
  // The last field, 0.3, makes the action pulsate. It goes out as 089-030 once per action, even
  // when both are equal, and raises the action value by 2, as 253-290 against a plain 288. With
  // wave-hold the timer stays at 100, without the extra 100 of a plain wave.
  pulsing.action1 = {{"7"}, std::nullopt, "both", "wave-hold", 0.3};
  pulsing.action2 = {{}, "odd", "rtl", "singular", 0.3};
  WaveConfig allOff;
  allOff.timer = 2.0;
  // The off commands belong to this column only. Asked for column 11, the same record gives its
  // timer and nothing else.
  allOff.startCol = 10;
  allOff.action1 = {{"2"}, "left", "none", "all-off", 0};
  WaveConfig nothing;
  nothing.timer = 1.0;
  // An action that reaches no module still sends the timer, 100 + 100 for a wave, whereas a record
  // with both actions none gives an empty list.
  WaveConfig noParticipants;
  noParticipants.timer = 1.0;
  noParticipants.action1 = {{}, std::nullopt, "ltr", "wave", 0};
  const Case cases[] = {
      {"timer of 12.5 s with a plain wave", longWave, 0, {"090-1350", "255-048"}},
      {"pulsating actions", pulsing, 0, {"090-100", "089-030", "089-030", "232-114", "253-290"}},
      {"all-off at its start column", allOff, 10, {"090-200", "218-000", "251-000"}},
      {"all-off elsewhere in the stretch", allOff, 11, {"090-200"}},
      {"both actions none", nothing, 0, {}},
      {"action without modules or group", noParticipants, 0, {"090-200"}},
  };
  for (const auto& c : cases) EXPECT_EQ(gen.generateWaveCommands(c.cfg, c.col), c.expected) << c.what;
}

TEST_F(CtlExport, HelixLevelZeroIsAnExplicitOff) {
  Cell& helix = state.gridEls.at(rows::HELIX, 100);
  // Level 0 is a set value and not an empty cell, so it must reach the file as 011-000.
  helix.setWater(0);
  const std::string text = exportText();
  EXPECT_EQ(lineAt(text, "00:10.0"), "00:10.0 011-000");
  EXPECT_EQ(lines(text).size(), 3u);
}

TEST_F(CtlExport, ResetMarkAndImportedWaveCommands) {
  setResetMark(state.gridEls, 70, true);
  // The stray spaces are deliberate: the imported text must come out as separate commands joined
  // by single spaces.
  setImportMarker(state.gridEls, 80, 1, " 700-001  701-000 ");
  // Shares column 70 with the reset, so the line also proves the order: the resets come first, or
  // they would follow the water they precede.
  state.gridEls.at(rows::FIRST_WATER, 70).setWater(3);
  const std::string text = exportText();
  EXPECT_EQ(lineAt(text, "00:07.0"), "00:07.0 099-000 255-000 001-019");
  EXPECT_EQ(lineAt(text, "00:08.0"), "00:08.0 700-001 701-000");
}

TEST_F(CtlExport, ExportingTwiceGivesIdenticalFiles) {
  paintRun(rows::BACK_ROW, 5, 9, 0x123456);
  paintRun(rows::MODULE_1 + 1, 12, 14, 0xABCDEF);
  setSweepValue(state.gridEls, rows::SPEED, 3, '5');
  setSweepValue(state.gridEls, rows::DIRECTION, 3, 'T');
  setSweepValue(state.gridEls, rows::DISTANCE, 3, 'L');
  // If the first export left anything behind that the next one reads, such as a held colour or
  // sweep value, the second text would differ.
  const std::string first = exportText();
  EXPECT_EQ(exportText(), first);
}

TEST_F(CtlExport, ModuleSidesOverrideTheModuleAndTheModuleReturns) {
  // The head is painted across the whole stretch before the side, so the green at column 23 is a
  // return to an unchanged module and not new paint.
  paintRun(MODULE_2, 10, 40, 0x00FF00);
  paintRun(MODULE_2 + 1, 20, 22, 0xFF0000);  // left side lit for three columns
  const std::string text = exportText();
  EXPECT_EQ(lineAt(text, "00:01.0"), "00:01.0 018-00FF00");
  EXPECT_EQ(lineAt(text, "00:02.0"), "00:02.0 302-FF0000");
  EXPECT_EQ(lineAt(text, "00:02.1"), "");
  // When the side goes dark the module's colour must be sent again, or the
  // controller would leave that side red while the grid shows green.
  EXPECT_EQ(lineAt(text, "00:02.3"), "00:02.3 018-00FF00");
  EXPECT_EQ(lineAt(text, "00:02.4"), "");
}

TEST(CtlTimeText, IntegerArithmeticKeepsEveryColumnDistinct) {
  EXPECT_EQ(CTLGenerator::ctlTimeText(0), "00:00.0");
  // 1234 columns are 123.4 s, so 2 minutes and 3.4 s. Minutes do not roll over into hours, as the
  // last case shows with 60:00.9.
  EXPECT_EQ(CTLGenerator::ctlTimeText(1234), "02:03.4");
  EXPECT_EQ(CTLGenerator::ctlTimeText(6000), "10:00.0");
  EXPECT_EQ(CTLGenerator::ctlTimeText(36009), "60:00.9");
  std::set<std::string> seen;
  // Two hours of columns. Were the time rounded from a fraction, two neighbours could share a text
  // and the set would come out smaller.
  for (int c = 0; c < 72000; ++c) seen.insert(CTLGenerator::ctlTimeText(c));
  EXPECT_EQ(seen.size(), 72000u);
  EXPECT_EQ(CTLGenerator::ctlFileName("Show.v2"), "Show.v2.ctl");
  EXPECT_EQ(CTLGenerator::ctlFileName(""), "sequence.ctl");
}

// The reference: the lighting state found the slow way, scanning back from
// the column for each light. The generator's single forward pass must agree
// with it everywhere.
std::vector<std::string> lightingByBackwardScan(const State& state, int col) {
  const Grid& g = state.gridEls;
  // Blank cells are passed over, so the last painted colour holds, black included. With skipA,
  // cells marked ChildrenActive are passed over too. No value means nothing was painted from here
  // back to column 0.
  auto lastColor = [&](int row, bool skipA) -> std::optional<std::uint32_t> {
    for (int c = col; c >= 0; --c) {
      const Cell& cell = g.at(row, c);
      if (skipA && cell.mark == Mark::ChildrenActive) continue;
      if (hasColor(cell.color)) return colorRgb(cell.color);
    }
    return std::nullopt;
  };
  // For deciding whether a light is lit, painted black counts the same as a blank cell.
  auto nonBlack = [](PackedColor p) { return hasColor(p) && colorRgb(p) != 0; };
  std::vector<std::string> modules, sides, green, peacock;
  std::optional<std::string> parent;
  bool moduleEntry[8] = {};
  for (int n = 1; n <= 7; ++n) {
    const int head = rows::MODULE_1 + 3 * (n - 1);
    // Only a side lit at this very column hides the module head; one lit earlier and blank now
    // does not.
    if (nonBlack(g.at(head + 1, col).color) || nonBlack(g.at(head + 2, col).color)) continue;
    if (auto c = lastColor(head, false)) {
      modules.push_back(colorCommand(16 + n, *c));
      moduleEntry[n] = true;
    }
  }
  if (g.at(rows::PEACOCK_LIGHTS, col).mark != Mark::ChildrenActive)
    if (auto c = lastColor(rows::PEACOCK_LIGHTS, true)) parent = colorCommand(27, *c);
  for (int n = 1; n <= 7; ++n) {
    if (moduleEntry[n]) continue;
    const int head = rows::MODULE_1 + 3 * (n - 1);
    // Sides are read at the column itself and not held from earlier, and a dark side gives no
    // entry.
    if (nonBlack(g.at(head + 1, col).color)) sides.push_back(colorCommand(300 + n, colorRgb(g.at(head + 1, col).color)));
    if (nonBlack(g.at(head + 2, col).color)) sides.push_back(colorCommand(308 + n, colorRgb(g.at(head + 2, col).color)));
  }
  const int greenRows[] = {54, 55, 57, 58, 59};
  const int greenCodes[] = {542, 543, 544, 545, 57};
  // These five rows are always reported, as black when they were never painted, unlike the lights
  // below, which need a colour.
  for (int i = 0; i < 5; ++i) green.push_back(colorCommand(greenCodes[i], lastColor(greenRows[i], false).value_or(0)));
  bool anyOn = false;
  for (int i = 0; i < 6; ++i)
    if (auto c = lastColor(rows::PEACOCK_LIGHTS + 1 + i, false)) {
      peacock.push_back(colorCommand(536 + i, *c));
      anyOn |= *c != 0;
    }
  std::vector<std::string> out = modules;
  // One lit single light is enough to drop the head entry; lights that are all black leave it in
  // place.
  if (parent && !anyOn) out.push_back(*parent);
  out.insert(out.end(), sides.begin(), sides.end());
  out.insert(out.end(), green.begin(), green.end());
  out.insert(out.end(), peacock.begin(), peacock.end());
  return out;
}

TEST_F(CtlExport, ForwardLightingStateAgreesWithBackwardScanOnRandomShows) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 5; ++round) {
    makeShow(8.0);
    std::vector<int> lightRows;
    for (int r = 0; r < ROW_COUNT; ++r)
      if (isLightRow(r)) lightRows.push_back(r);
    for (int i = 0; i < 120; ++i) {
      const int row = lightRows[rng() % lightRows.size()];
      // Column 0 is left out, so the lights that build() puts there remain as the starting
      // colours.
      const int col = 1 + int(rng() % (state.gridEls.cols() - 1));
      // Black is drawn on purpose about one time in three, since the rules treat it apart from
      // both blank cells and lit ones.
      const std::uint32_t rgb = (rng() % 3 == 0) ? 0 : (rng() & 0xFFFFFF);
      if (rng() % 5 == 0) clearCellColor(state.gridEls, row, col);
      else paintCell(state, &cache, row, col, rgb);
    }
    for (int col = 0; col < state.gridEls.cols(); ++col) {
      std::vector<std::string> got;
      for (const auto& e : gen.generateLightingCommands(col)) got.push_back(e.command);
      // The order is compared too, so the reference must append its groups just as the generator
      // does. The fixed seed makes a failing round repeatable.
      ASSERT_EQ(got, lightingByBackwardScan(state, col)) << "round " << round << " col " << col;
    }
  }
}

TEST_F(CtlExport, LightingEntriesCarryKeyRowAndColumn) {
  paintRun(rows::PEACOCK_LIGHTS + 2, 5, 5, 0x00FF00);  // Light 2
  // Asked two columns after the paint: the entry is still held, and its col names column 5, where
  // the colour was set.
  const auto state7 = gen.generateLightingCommands(7);
  auto it = std::find_if(state7.begin(), state7.end(), [](const auto& e) { return e.module == "Peacock Light 2"; });
  ASSERT_NE(it, state7.end());
  EXPECT_EQ(it->command, "537-00FF00");
  EXPECT_EQ(it->hex, "00FF00");
  EXPECT_EQ(it->row, rows::PEACOCK_LIGHTS + 2);
  EXPECT_EQ(it->col, 5);
  // A lit peacock light removes the Peacock Lights head entry.
  EXPECT_TRUE(std::none_of(state7.begin(), state7.end(), [](const auto& e) { return e.module == "Peacock Lights"; }));
}

}  // namespace
}  // namespace tival
