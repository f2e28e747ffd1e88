/*
 * Runs CSV texts of a 50-valve sequence through two readers and checks the writer by round trips.
 * A table pairs each text with the outcome expected from both. In it, the builder reader refuses
 * only texts with too few non-blank rows and fills a grid by cell position, while the import
 * reader also checks the address row and turns each step into commands. Two further tests start
 * from a grid, write it, and read the text back both ways.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document/WaveSequenceCsv.h"

namespace tival {
namespace {

const std::string BUILDER_TOO_SHORT = "CSV file must have at least 2 header rows and 1 data row.";
const std::string IMPORT_TOO_SHORT =
    "Invalid template file: CSV must have at least 3 rows (valve numbers, CTL codes 700-749, and one step with 0/1 "
    "values)";
const std::string IMPORT_MISMATCH =
    "Invalid template file: Header row and CTL address row must have the same number of columns";
const std::string NO_STEPS = "No valid steps found in CSV file";

// `column` counts from 1 while the table's cells count from 0: a bad cell at index 6 is reported
// as column 7. `quoted` is the address as the message shows it, which for a very long cell is a
// shortened form.
std::string addressError(const std::string& quoted, int column) {
  return "Invalid template file: CTL address \"" + quoted + "\" in column " + std::to_string(column) +
         " must be between 700-749";
}

// `count` cells made by `cell(i)`, joined by commas.
template <class F>
std::string joined(int count, F cell) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + cell(i);
  return out;
}
std::string labelsLine(int count = 50) { return joined(count, [](int i) { return std::to_string(i); }); }
// Addresses wrap after 749, so column 50 is 700 again. That lets a 10,000-column file pass the
// range check, with each address occurring 200 times.
std::string addressLine(int count = 50) { return joined(count, [](int i) { return std::to_string(700 + i % 50); }); }
// The two header lines of a 50-valve file, each ending in a line feed.
std::string headers() { return labelsLine() + "\n" + addressLine() + "\n"; }
// The two header lines with one address cell replaced.
std::string headersWithAddress(int col, const std::string& address) {
  return labelsLine() + "\n" +
         joined(50, [&](int i) { return i == col ? address : std::to_string(700 + i); }) + "\n";
}
// The command text of every valve, as one step's `ctlText`.
std::string allValves(const char* suffix) {
  std::string out;
  for (int v = 0; v < 50; ++v) out += (v ? " " : "") + std::to_string(700 + v) + suffix;
  return out;
}

// A builder row as text: '1', '0' or '.' per cell, trailing blanks left out.
std::string rowText(const WaveBuilderRow& row) {
  std::string s;
  for (char v : row) s += v ? v : '.';
  // For an all-blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the result
  // is an empty string. A row with '1' in cell 0 and '0' in cell 3 becomes "1..0".
  return s.substr(0, s.find_last_not_of('.') + 1);
}

struct Fixture {
  const char* name;
  std::string text;
  // Load CSV: the rows from row 0 on (all further rows empty), or nothing
  // for the "too short" message.
  std::optional<std::vector<std::string>> builderRows;
  // Import: the message, or the steps' command texts.
  std::string importError;
  std::vector<std::string> importSteps = {};
  // The first label as the import reader must return it: byte-order mark and enclosing quotes
  // gone, bytes that are not valid UTF-8 kept.
  std::string firstLabel = "0";
};

std::vector<Fixture> fixtures() {
  // One mebibyte in a single cell. The message expected for it quotes 40 characters and an
  // ellipsis, while the long all-digit address is quoted whole.
  const std::string bigCell(1 << 20, 'a');
  std::string hundredFifty = headers();
  std::vector<std::string> hundredRows, hundredFiftySteps;
  for (int r = 0; r < 150; ++r) {
    hundredFifty += std::string(r % 2 ? "0" : "1") + "\n";
    // The builder is expected to keep the first 100 steps and drop the rest without an error;
    // import must return all 150.
    if (r < 100) hundredRows.push_back(r % 2 ? "0" : "1");
    hundredFiftySteps.push_back(r % 2 ? "700-000" : "700-001");
  }
  // The readers part ways in several entries. A step without a 0 or 1 stays as an empty builder
  // row but is left out by import. With the addresses reversed, "1,,0" is "1.0" to the builder,
  // which goes by position, and "749-001 747-000" to import, which goes by address. To both, a
  // cell is a value only if it is exactly 0 or 1 once surrounding white space is gone: " 1 "
  // counts, "01" and "1.0" do not. An address is read from its leading digits, so "0700" and
  // "701x" pass.
  return {
      {"empty", "", std::nullopt, IMPORT_TOO_SHORT},
      {"only white space", " \n\t\n\r\n  ", std::nullopt, IMPORT_TOO_SHORT},
      {"only headers", headers(), std::nullopt, IMPORT_TOO_SHORT},
      {"headers and blank lines", headers() + "   \n\n", std::nullopt, IMPORT_TOO_SHORT},
      {"binary bytes", std::string("\x00\x01\x02\n\xff\xfe\n\x80,\x00\x01\n", 12), std::vector<std::string>{},
       addressError("\xff\xfe", 1)},
      {"invalid UTF-8", joined(50, [](int) { return std::string("\xc3\x28"); }) + "\n" + addressLine() + "\n" +
                            "1,\xe2\x82,\xff,0\n",
       std::vector<std::string>{"1..0"}, "", {"700-001 703-000"}, "\xc3\x28"},
      {"10,000 labels", labelsLine(10000) + "\n" + addressLine() + "\n1\n", std::vector<std::string>{"1"},
       IMPORT_MISMATCH},
      {"10,000 columns", labelsLine(10000) + "\n" + addressLine(10000) + "\n" + joined(10000, [](int) {
         return std::string("1");
       }) + "\n",
       std::vector<std::string>{std::string(50, '1')}, "",
       {[] {
         // Import keeps a command for each of the 10,000 columns: 50 valves repeated 10,000 / 50 =
         // 200 times, the first of them already in `all` when the loop starts at 1. The builder
         // row stays at 50 cells.
         std::string all = allValves("-001");
         for (int k = 1; k < 200; ++k) all += " " + allValves("-001");
         return all;
       }()}},
      {"a step 10,000 cells wide", headers() + joined(10000, [](int) { return std::string("0"); }) + "\n",
       std::vector<std::string>{std::string(50, '0')}, "", {allValves("-000")}},
      {"one label short", labelsLine(49) + "\n" + addressLine() + "\n1\n", std::vector<std::string>{"1"},
       IMPORT_MISMATCH},
      {"address 699", headersWithAddress(6, "699") + "1\n", std::vector<std::string>{"1"}, addressError("699", 7)},
      {"address 750", headersWithAddress(49, "750") + "1\n", std::vector<std::string>{"1"}, addressError("750", 50)},
      {"address abc", headersWithAddress(2, "abc") + "1\n", std::vector<std::string>{"1"}, addressError("abc", 3)},
      {"empty address", headersWithAddress(4, "") + "1\n", std::vector<std::string>{"1"}, addressError("", 5)},
      {"formula address", headersWithAddress(0, "=cmd|x") + "1\n", std::vector<std::string>{"1"},
       addressError("=cmd|x", 1)},
      {"1 MB address", headersWithAddress(9, bigCell) + "1\n", std::vector<std::string>{"1"},
       addressError(std::string(40, 'a') + "\xE2\x80\xA6", 10)},
      {"address digits overflow an int", headersWithAddress(1, "99999999999999999999700") + "1\n",
       std::vector<std::string>{"1"}, addressError("99999999999999999999700", 2)},
      {"addresses with a leading zero or trailing text",
       labelsLine() + "\n" + joined(50, [](int i) { return i == 0 ? "0700" : i == 1 ? "701x" : std::to_string(700 + i); }) +
           "\n1,0\n",
       std::vector<std::string>{"10"}, "", {"700-001 701-000"}},
      {"no step with a 0 or 1", headers() + "2,x\n,,\n", std::vector<std::string>{}, NO_STEPS},
      {"non-numeric and formula cells", headers() + "x,yes,-1,1.0, 1 ,=cmd|' /C calc'!A0,+1,@0,\t0\t,01\n",
       std::vector<std::string>{"....1...0"}, "", {"704-001 708-000"}},
      {"ragged rows", headers() + "1,0\n" + joined(60, [](int) { return std::string("1"); }) + "\n,,0\n",
       std::vector<std::string>{"10", std::string(50, '1'), "..0"}, "",
       {"700-001 701-000", allValves("-001"), "702-000"}},
      {"byte-order mark", "\xEF\xBB\xBF" + headers() + "1\n", std::vector<std::string>{"1"}, "", {"700-001"}},
      {"CRLF", labelsLine() + "\r\n" + addressLine() + "\r\n" + joined(50, [](int i) {
         return std::string(i == 49 ? "1" : "");
       }) + "\r\n",
       std::vector<std::string>{std::string(49, '.') + "1"}, "", {"749-001"}},
      {"CR only", labelsLine() + "\r" + addressLine() + "\r" + "0\r1\r",
       std::vector<std::string>{"0", "1"}, "", {"700-000", "700-001"}},
      {"quoted cells", "\"a,\"\"b\"\"\"," + labelsLine(50).substr(2) + "\n" +
                           joined(50, [](int i) { return "\"" + std::to_string(700 + i) + "\""; }) + "\n" +
                           "\" 1 \",\"0\",\"\"\"1\"\"\"\n",
       std::vector<std::string>{"10"}, "", {"700-001 701-000"}, "a,\"b\""},
      {"trailing empty line", headers() + "1\n\n", std::vector<std::string>{"1"}, "", {"700-001"}},
      {"a first step with no valid value", headers() + ",,,x,2\n,0\n", std::vector<std::string>{"", ".0"}, "",
       {"701-000"}},
      {"a cell 2", headers() + "2,1\n", std::vector<std::string>{".1"}, "", {"701-001"}},
      {"addresses in another order",
       labelsLine() + "\n" + joined(50, [](int i) { return std::to_string(749 - i); }) + "\n1,,0\n",
       std::vector<std::string>{"1.0"}, "", {"749-001 747-000"}},
      {"150 steps", hundredFifty, hundredRows, "", hundredFiftySteps},
  };
}

TEST(WaveSeqCsv, BadAndOddFilesThroughBothReaders) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.name);
    const WaveBuilderLoad load = loadWaveBuilderCsv(f.text);
    // This check only records a failure and the loop goes on, so both optionals are tested again
    // below before either is dereferenced.
    EXPECT_EQ(load.grid.has_value(), f.builderRows.has_value());
    EXPECT_EQ(load.error, f.builderRows ? "" : BUILDER_TOO_SHORT);
    if (load.grid && f.builderRows) {
      // Goes through the whole grid, not just the expected rows, so that a stray value further
      // down fails too.
      for (int r = 0; r < WAVE_BUILDER_ROWS; ++r)
        EXPECT_EQ(rowText((*load.grid)[r]), r < int(f.builderRows->size()) ? (*f.builderRows)[r] : "") << "row " << r;
    }

    const WaveSequenceRead read = readWaveSequenceCsv(f.text);
    EXPECT_EQ(read.error, f.importError);
    EXPECT_EQ(read.sequence.has_value(), f.importError.empty());
    if (!read.sequence) continue;
    EXPECT_EQ(read.sequence->headers.front(), f.firstLabel);
    EXPECT_EQ(read.sequence->headers.size(), read.sequence->ctlAddresses.size());
    std::vector<std::string> texts;
    for (const WaveSequenceStep& step : read.sequence->steps) {
      // `texts` grows only after this check, so its size is the number of steps seen before.
      // Numbers run from 1 without gaps: where the first data row holds no value, the second
      // becomes step 1.
      EXPECT_EQ(step.stepNumber, int(texts.size()) + 1);
      for (const WaveStepCommand& c : step.commands)
        EXPECT_EQ(c.text, std::to_string(c.address) + (c.value ? "-001" : "-000"));
      texts.push_back(step.ctlText());
    }
    EXPECT_EQ(texts, f.importSteps);
  }
}

// The line feed that ends the text adds no empty last element, so the size is the number of lines
// written.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A grid with random values in random rows, about a third of them blank.
WaveBuilderGrid randomGrid(unsigned seed) {
  std::mt19937 rng(seed);
  WaveBuilderGrid grid{};
  for (WaveBuilderRow& row : grid) {
    if (rng() % 3 == 0) continue;
    // The literal is split because "\0" followed directly by "01" would be read as one octal
    // escape. Indexes 0 to 2 give a blank, 3 gives '0' and 4 gives '1', so about three fifths of
    // the cells in a used row are blank.
    for (char& v : row) v = "\0\0\0" "01"[rng() % 5];
  }
  return grid;
}

TEST(WaveSeqCsv, WrittenGridReadsBackAsItsNonBlankRows) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const WaveBuilderGrid grid = randomGrid(seed);
    const std::string csv = writeWaveSequenceCsv(grid);
    EXPECT_EQ(csv.find_first_not_of("0123456789,\n"), std::string::npos) << "only digits, commas and line feeds";

    std::vector<WaveSequenceStep> expected;
    for (const WaveBuilderRow& row : grid) {
      // Works out the steps straight from the grid. The number comes from the steps collected so
      // far, so blank rows use none up. A '0' in cell 5 becomes address 705, value 0 and text
      // "705-000".
      WaveSequenceStep step{int(expected.size()) + 1, {}};
      for (int v = 0; v < 50; ++v)
        if (row[v]) step.commands.push_back({700 + v, row[v] - '0', std::to_string(700 + v) + "-00" + row[v]});
      if (!step.commands.empty()) expected.push_back(step);
    }
    const WaveSequenceRead read = readWaveSequenceCsv(csv);
    ASSERT_TRUE(read.sequence) << read.error;
    EXPECT_EQ(read.sequence->steps, expected);
    EXPECT_EQ(lines(csv)[0], labelsLine());
    EXPECT_EQ(lines(csv)[1], addressLine());

    // Loading closes the steps up; writing that grid gives the same file.
    const WaveBuilderLoad load = loadWaveBuilderCsv(csv);
    ASSERT_TRUE(load.grid);
    EXPECT_EQ(writeWaveSequenceCsv(*load.grid), csv);
  }
}

TEST(WaveSeqCsv, BlankRowsDisappearOnExportAndTheStepsCloseUpOnLoad) {
  WaveBuilderGrid grid{};
  grid[3][0] = '1';
  grid[3][49] = '0';
  grid[10][7] = '0';
  grid[50][5] = 'x';  // not a value: the row counts as blank
  const std::vector<std::string> written = lines(writeWaveSequenceCsv(grid));
  // Two header lines plus rows 3 and 10; the row with 'x' adds nothing.
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0], labelsLine());
  EXPECT_EQ(written[1], addressLine());
  // 50 cells need 49 commas: 48 + 1 here, 7 + 42 in the next line.
  EXPECT_EQ(written[2], "1" + std::string(48, ',') + ",0");
  EXPECT_EQ(written[3], std::string(7, ',') + "0" + std::string(42, ','));

  const WaveBuilderLoad load = loadWaveBuilderCsv(writeWaveSequenceCsv(grid));
  ASSERT_TRUE(load.grid);
  EXPECT_EQ(rowText((*load.grid)[0]), "1" + std::string(48, '.') + "0");
  EXPECT_EQ(rowText((*load.grid)[1]), ".......0");
  for (int r = 2; r < WAVE_BUILDER_ROWS; ++r) EXPECT_EQ(rowText((*load.grid)[r]), "") << r;
}

}  // namespace
}  // namespace tival
