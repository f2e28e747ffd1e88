/*
 * Holds the CTL export and the reader against each other: a show is exported to text, the text is
 * read back, and its replay is compared with the show column by column. Some tests alter the text
 * in between, to prove that a difference is found and located. The reader tests need no show and
 * feed it short texts, checking either the parsed lines or the exact message with its line and
 * column. A column is a tenth of a second throughout, so 00:12.3 is column 123.
 */
#include <gtest/gtest.h>

#include <random>

#include "ctl/CTLGenerator.h"
#include "ctl/CtlFile.h"
#include "document/CellOps.h"
#include "document/GridModel.h"
#include "support/RandomShow.h"
#include "verify/CtlReplayCheck.h"

namespace tival {
namespace {

// The caches start empty on each call, so an export made after a change to the show cannot reuse
// anything from an earlier one.
std::string exportOf(State& state) {
  CommandCache cache;
  WaveConfigCache waves;
  return CTLGenerator(state, cache, waves).generateCTLFile();
}

// Text that cannot be read marks the test as failed and gives a default result, so the caller
// still goes on to its own checks.
CtlCheckResult check(State& state, const std::string& text) {
  auto file = readCtlText(text);
  if (auto* bad = std::get_if<CtlReadError>(&file)) {
    ADD_FAILURE() << bad->text();
    return {};
  }
  return checkCtlAgainstShow(state, std::get<CtlFile>(file));
}

// Every future change of the export or of playback is held against the
// other here: random shows of every density must replay identically.
TEST(CtlReplayCheck, RandomShowsReplayIdenticallyAtEveryDensity) {
  for (const double density : {0.1, 1.0, 4.0}) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      State state;
      sample::makeShow(state, 90);
      // Each pair of seed and density gets its own random sequence: seed 2 at density 1.0 starts
      // from 15838 + 10 = 15848. Both are in the failure message, which is enough to repeat a
      // case.
      std::mt19937 rng(seed * 7919u + static_cast<unsigned>(density * 10));
      sample::fillRandomShow(state, rng, density);
      const CtlCheckResult result = check(state, exportOf(state));
      EXPECT_TRUE(result.isIdentical()) << "density " << density << " seed " << seed << ": " << result.summary();
      EXPECT_EQ(result.columns, state.gridEls.cols());
    }
  }
}

TEST(CtlReplayCheck, FindsTheColumnOfAnAlteredLine) {
  State state;
  sample::makeShow(state, 30);
  std::mt19937 rng(5);
  sample::fillRandomShow(state, rng, 1.0);
  // Puts a known colour at a known place, so that the export is sure to contain a command to
  // alter.
  paintCell(state, nullptr, rows::BACK_ROW, 123, 0x336699);
  std::string text = exportOf(state);
  // The line feed in front ties the match to the start of a line. The search for the command then
  // begins there, so the same colour on an earlier line is not hit.
  const auto at = text.find("\n00:12.3 ");
  ASSERT_NE(at, std::string::npos);
  const auto cmd = text.find("057-336699", at);
  ASSERT_NE(cmd, std::string::npos);
  // The old and new commands are both ten characters long, and only the last digit of the colour
  // changes. The file stays readable, and the fault can show up only in the comparison.
  text.replace(cmd, 10, "057-336698");
  const CtlCheckResult result = check(state, text);
  ASSERT_TRUE(result.difference) << result.summary();
  EXPECT_EQ(result.difference->col, 123);
  EXPECT_EQ(result.difference->control, "backRow");
  EXPECT_EQ(result.difference->fileValue, "#336698");
  EXPECT_EQ(result.difference->showValue, "#336699");
  EXPECT_NE(result.summary().find("first difference at 00:12.3 (column 123)"), std::string::npos) << result.summary();

  // A line left out is found as well, and so is a line past the show's end.
  std::string missing = exportOf(state);
  const auto line = missing.find("\n00:12.3 ");
  // Removes the line with its own line feed but keeps the one before it, so no empty line arises
  // for the reader to refuse.
  missing.erase(line + 1, missing.find('\n', line + 1) - line);
  ASSERT_TRUE(check(state, missing).difference);
  const std::string whole = exportOf(state);
  // A 30-second show has columns 0 to 299, so 00:30.0 is the first time outside it. The added line
  // reads well and is refused only when held against the show. Its number is one more than the
  // line feeds before it.
  const CtlCheckResult past = check(state, whole + "00:30.0 099-000\n");
  EXPECT_EQ(past.error, "line " + std::to_string(std::count(whole.begin(), whole.end(), '\n') + 1) +
                            ": time 00:30.0 is past the end of the show (300 columns)");
}

TEST(CtlReplayCheck, FadesRunAcrossTheirColumns) {
  State state;
  sample::makeShow(state, 10);
  const int module3 = rows::MODULE_1 + 6;
  // Paints twelve cells, columns 20 to 31, with the steps of a fade from red to blue. The gradient
  // span set next must name the same start, length and colours.
  for (int k = 0; k < 12; ++k) paintCell(state, nullptr, module3, 20 + k, ColorLib::fadeStep(0xFF0000, 0x0000FF, k, 12));
  setGradientSpan(state.gridEls, module3, 20, GradientData{20, 12, "#FF0000", "#0000FF"});
  const std::string text = exportOf(state);
  // The whole fade is exported at its first column, 00:02.0, as start colour, length 12 and end
  // colour. The replay has to work out the steps in between to match the painted cells.
  ASSERT_NE(text.find("00:02.0 019-FF0000 119-012 019-0000FF"), std::string::npos) << text;
  EXPECT_TRUE(check(state, text).isIdentical()) << check(state, text).summary();
}

const std::string HEADER = std::string(CTL_HEADER_PREFIX) + "3.3.5\n";

TEST(CtlFileReader, ReadsTimesAndCommands) {
  auto file = readCtlText(HEADER + "00:00.0 099-000 017-000000\n12:03.4 090-1350 001-021\n");
  // The message is built only if the assertion fails, and only then does the result hold an error
  // to fetch.
  ASSERT_TRUE(std::holds_alternative<CtlFile>(file)) << std::get<CtlReadError>(file).text();
  const CtlFile& f = std::get<CtlFile>(file);
  EXPECT_EQ(f.version, "3.3.5");
  ASSERT_EQ(f.lines.size(), 2u);
  // Twelve minutes are 7200 tenths of a second and 3.4 seconds are 34 more, which gives column
  // 7234.
  EXPECT_EQ(f.lines[1].col, 12 * 600 + 34);
  EXPECT_EQ(f.lines[1].lineNo, 3);
  EXPECT_EQ(f.lines[1].commands, (std::vector<std::string>{"090-1350", "001-021"}));
  EXPECT_TRUE(std::get<CtlFile>(readCtlText(HEADER)).lines.empty()) << "a header alone is a file without commands";
}

TEST(CtlFileReader, RefusesWithTheLineAndColumnOfTheFirstFault) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A very long line shows that columns are counted on without a limit. The time takes 7
  // characters and the good commands 80000, so after a blank the bad command starts at column
  // 80009 and its value at 80013.
  const std::string many = [] {
    std::string s = "00:00.0";
    for (int i = 0; i < 10000; ++i) s += " 001-021";
    return s + " 001-21\n";
  }();
  // Lines and columns count from 1, and the column marks the faulty part, not the start of the
  // command: in "00:01.0 001-21" the command starts at 9, its value at 13. Times must rise
  // strictly, so an equal time is refused like an earlier one.
  const Case cases[] = {
      {"", "line 1, column 1: the file is empty: no header line"},
      {"Created by someone else\n", "line 1, column 1: the header must be \"" + std::string(CTL_HEADER_PREFIX) + "\" and the version"},
      {HEADER + "00:01.0 001-021\n00:00.5 001-016\n", "line 3, column 1: time 00:00.5 does not come after 00:01.0"},
      {HEADER + "00:01.0 001-021\n00:01.0 001-016\n", "line 3, column 1: time 00:01.0 does not come after 00:01.0"},
      {HEADER + "00:01.0 777-021\n", "line 2, column 9: unknown command code 777"},
      {HEADER + "00:01.0 001-21\n", "line 2, column 13: \"001-21\": the value has three digits"},
      {HEADER + "00:01.0 017-FF00\n", "line 2, column 13: \"017-FF00\": a colour needs six hexadecimal digits"},
      {HEADER + "00:01.0 017-ff0000\n", "line 2, column 13: \"017-ff0000\": a colour is six upper-case hexadecimal digits"},
      {HEADER + "00:01.0 001-021\r\n", "line 2, column 16: carriage return: lines must end with a line feed only"},
      {HEADER + "00:01.0 001-021 \n", "line 2, column 17: trailing blank at the end of the line"},
      {HEADER + "00:01.0  001-021\n", "line 2, column 9: two blanks in a row"},
      {HEADER + "00:01.0 001-021", "line 2, column 16: the last line has no line feed"},
      {HEADER + "00:01.0 \xC3\xA9\n", "line 2, column 9: a byte that is not printable ASCII"},
      {HEADER + "00:01.0 \xFF\xFE\n", "line 2, column 9: a byte that is not printable ASCII"},
      {HEADER + "\n", "line 2, column 1: an empty line"},
      {HEADER + "0:01.0 001-021\n", "line 2, column 1: expected a time MM:SS.T at the start of the line"},
      {HEADER + "00:61.0 001-021\n", "line 2, column 4: seconds 61 are out of range (00 to 59)"},
      {HEADER + "00:01.0\n", "line 2, column 8: a time without commands"},
      {HEADER + "00:01.0 RESET\n", "line 2, column 9: expected a command CCC-VALUE, found \"RESET\""},
      {HEADER + many, "line 2, column 80013: \"001-21\": the value has three digits"},
  };
  for (const Case& c : cases) {
    auto result = readCtlText(c.text);
    ASSERT_TRUE(std::holds_alternative<CtlReadError>(result)) << c.error;
    EXPECT_EQ(std::get<CtlReadError>(result).text(), c.error);
  }
  // One byte over the limit is enough. The text has no valid header either, so this also shows
  // that the size is checked first.
  EXPECT_EQ(std::get<CtlReadError>(readCtlText(std::string(MAX_CTL_FILE_BYTES + 1, 'x'))).text(),
            "line 1, column 1: the file is larger than 64 MiB");
}

}  // namespace
}  // namespace tival
