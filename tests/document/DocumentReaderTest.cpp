// The fountain document reader against the reference reader: the same
// grid, the same report and the same saved file for generated shows and for
// documents that bend every rule; reading a block at a time changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "ctl/CTLGenerator.h"
#include "document/DocumentReader.h"
#include "document/FountainFiles.h"
#include "document/GridModel.h"
#include "host/FileService.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/FileEditor.h"
#include "support/RandomShow.h"
#include "support/SampleShows.h"
#include "util/Log.h"

namespace tival {
namespace {

// Adds a CTL export to the shared editor. The wave cache is new for each call, so no wave data
// carries over from an earlier export.
struct Editor : testing::FileEditor {
  using FileEditor::FileEditor;
  std::string ctl() {
    WaveConfigCache waves;
    return CTLGenerator(state, cache, waves).generateCTLFile();
  }
};

// Hands the text out a few bytes at a time, as a slow file would.
class TrickleSource : public DocumentSource {
 public:
  // The text is only viewed, so the caller must keep it alive as long as the source. With the
  // default failAt the position never reaches the failure point.
  TrickleSource(std::string_view text, unsigned seed, std::size_t failAt = std::string::npos)
      : text_(text), rng_(seed), failAt_(failAt) {}
  std::size_t read(char* into, std::size_t max) override {
    // Zero bytes mean either the end or a failure, and only error() tells them apart. At the end
    // of the text the error stays empty.
    if (at_ >= failAt_) {
      error_ = "Input/output error";
      return 0;
    }
    // Gives 1 to 13 bytes, cut to the buffer, the rest of the text and the bytes left before the
    // failure. With failAt 50 and 45 bytes read, at most 5 more come out and the next call fails.
    // The check above keeps the last subtraction from wrapping below zero.
    const std::size_t n = std::min({max, text_.size() - at_, std::size_t(1 + rng_() % 13), failAt_ - at_});
    std::copy_n(text_.data() + at_, n, into);
    at_ += n;
    return n;
  }
  std::string error() const override { return error_; }

 private:
  std::string_view text_;
  std::mt19937 rng_;
  std::size_t failAt_;
  std::size_t at_ = 0;
  std::string error_;
};

// What one load leaves behind: its report, the document saved again from the loaded state, and the
// control file exported from it.
struct Loaded {
  LoadReport report;
  std::string saved;
  std::string ctl;
};

// Loads into a new editor, so no two loads share state. A given source takes precedence, and then
// text and parser are ignored. The seconds set the size of the grid and should match the show,
// since cells beyond the last column are skipped.
Loaded load(std::string_view text, DocumentParser parser, double seconds = 5.0, DocumentSource* source = nullptr) {
  Editor e(seconds);
  Loaded out;
  out.report = source ? loadFountainSourceIntoState(e.state, *source) : loadFountainTextIntoState(e.state, text, parser);
  out.saved = e.files.fountainText();
  out.ctl = e.ctl();
  return out;
}

// Large texts compared without gtest's line diff, which needs memory by the
// square of their size; a difference shows with its surroundings.
void expectSameText(const std::string& a, const std::string& b, const char* what) {
  if (a == b) return;
  // The search stops at the shorter length so neither string is read past its end. If one text is
  // the beginning of the other, the difference is placed where the shorter one ends.
  const auto at = static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
  // Starts up to 200 bytes before the difference: one at byte 250 prints bytes 50 to 349, one at
  // byte 120 prints from the start.
  const std::size_t from = at > 200 ? at - 200 : 0;
  ADD_FAILURE() << what << " differ at byte " << at << " (sizes " << a.size() << " and " << b.size() << "):\n"
                << a.substr(from, 300) << "\n---\n" << b.substr(from, 300);
}

// Holds two loads to the same outcome. For a text the reference calls a syntax error, only the
// usable flag, the cell count and the start of the first issue are compared; otherwise the issues
// must agree in wording and order, and both output texts byte for byte.
void expectSame(const Loaded& fast, const Loaded& reference) {
  EXPECT_EQ(fast.report.isUsable, reference.report.isUsable);
  EXPECT_EQ(fast.report.cellsApplied, reference.report.cellsApplied);
  if (!reference.report.isUsable && !reference.report.issues.empty() &&
      reference.report.issues.front().rfind("not JSON: ", 0) == 0) {
    // The two readers word their syntax errors each their own way.
    ASSERT_FALSE(fast.report.issues.empty());
    EXPECT_EQ(fast.report.issues.front().rfind("not JSON: ", 0), 0u) << fast.report.issues.front();
    return;
  }
  EXPECT_EQ(fast.report.issues, reference.report.issues);
  expectSameText(fast.saved, reference.saved, "saved files");
  expectSameText(fast.ctl, reference.ctl, "CTL files");
}

// Fills a new show of the given length and returns it as document text, the input for the reload
// tests.
std::string savedShow(double seconds, const std::function<void(State&)>& fill) {
  Editor e(seconds);
  fill(e.state);
  return e.files.fountainText();
}

TEST(DocumentReader, GeneratedShowsLoadAsTheReferenceReaderLoadsThemAndSaveByteForByte) {
  // Silences the log for the test and keeps the former sink, which is put back at the end.
  auto quiet = Log::setSink({});
  std::vector<std::pair<std::string, std::string>> shows = {
      {"rich", savedShow(120, sample::fillRichShow)},
      {"dense", savedShow(300, sample::fillDenseShow)},
      {"sparse", savedShow(60, sample::fillSparseShow)},
  };
  for (unsigned seed = 1; seed <= 4; ++seed) {
    // The seed fixes the generator, so a failing random show comes out the same on the next run.
    shows.emplace_back("random " + std::to_string(seed), savedShow(180, [seed](State& s) {
                         std::mt19937 rng(seed);
                         sample::fillRandomShow(s, rng, seed * 0.5);
                       }));
  }
  for (const auto& [name, text] : shows) {
    SCOPED_TRACE(name);
    // The grid must be as long as the one the text was saved from, or its later cells would fall
    // outside and be reported.
    const double seconds = name == "dense" ? 300 : name == "rich" ? 120 : name == "sparse" ? 60 : 180;
    const Loaded fast = load(text, DocumentParser::Fast, seconds);
    const Loaded reference = load(text, DocumentParser::Reference, seconds);
    expectSame(fast, reference);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(fast.report.issues.empty()) << fast.report.issues.front();
    // What was saved comes back byte for byte. (Random shows lay gradients
    // over each other, which a file cannot hold; there the two readers
    // only have to agree.)
    if (name.rfind("random", 0) != 0) expectSameText(fast.saved, text, "saved and reloaded files");
    // Read a few bytes at a time, as from a file.
    TrickleSource source(text, 7);
    // The empty text is ignored because a source is given. The reference result from the whole
    // text serves for this comparison as well.
    expectSame(load({}, DocumentParser::Fast, seconds, &source), reference);
  }
  Log::setSink(std::move(quiet));
}

// `@B`, `@W`, `@S`, `@M`, `@G`, `@R`: the labels of a light row, a water row,
// the Speed row, a module side, a module head and the Reset Fountain row.
std::string withLabels(std::string text) {
  // Puts the real row labels in place of the marks, so the cases below do not depend on how the
  // rows are named. Each search begins again at the start of the text, so a label must not contain
  // its own mark or the loop would not end.
  const std::pair<const char*, int> labels[] = {{"@B", rows::BACK_ROW},  {"@W", rows::FIRST_WATER},
                                                {"@S", rows::SPEED},     {"@M", rows::MODULE_1 + 1},
                                                {"@G", rows::MODULE_1},  {"@R", rows::RESET_FOUNTAIN}};
  for (const auto& [mark, row] : labels)
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, getRowLabel(row));
  return text;
}

// A depth of 3 gives [[[1]]], a value wrapped in that many lists.
std::string nested(int depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(DocumentReader, DocumentsThatBendTheRulesReportAsWithTheReferenceReader) {
  auto quiet = Log::setSink({});
  // The cases with a NUL byte give their length explicitly, as a string built from a plain literal
  // would stop at the NUL and lose the part under test.
  const std::string cases[] = {
      // cells of every kind, right and wrong
      R"({"grid": {"@B": {"3": {"color": "#ff0000"}, "4": {"color": "FF9001"}, "5": {"color": "nope"},
          "6": {"visualColor": "#00FF00"}, "7": {"color": "#0000FF", "visualColor": "#FFFFFF"},
          "8": {"color": "#123456", "color": "#654321"}, "9": {}, "10": 5, "11": null, "12": [1],
          "13": {"color": "#FF0000", "unknown": 1}, "14": {"color": 7}, "15": {"reset": true}}}})",
      R"({"grid": {"@W": {"1": {"water": 3}, "2": {"water": 9}, "3": {"water": 2.0}, "4": {"water": "3"},
          "5": {"water": -1}, "6": {"color": "#FF0000"}, "7": {"water": 1e400}, "8": {"water": 18446744073709551616},
          "9": {"water": -9223372036854775809}, "10": {"water": 4, "water": 1}}}})",
      R"({"grid": {"@G": {"2": {"color": "#FF0000", "moduleIndicator": "A"}, "3": {"moduleIndicator": "B"}},
          "@M": {"2": {"color": "#00FF00", "moduleIndicator": "A"}},
          "@R": {"4": {"reset": true}, "5": {"reset": false}, "6": {"reset": 1}},
          "@S": {"7": {"sweepSpeed": 4}, "8": {"sweepSpeed": 9}, "9": {"water": 1}}}})",
      // column keys and rows
      R"({"grid": {"@B": {"0": {"color": "#FF0000"}, "abc": {"color": "#FF0000"}, "-1": {}, "99999": {"color": "#FF0000"},
          "0049": {"color": "#00FF00"}, "1234567890": {}}, "No Such Row": {"1": {}}, "No Such Row": {"2": {}},
          "@W": [1, {"2": 3}], "@S": 5, "@R": "text", "@G": null}})",
      R"({"grid": {"Back\u0020Row": {"3": {"color": "#FF0000"}}, "@B": {"4": {"\u0063olor": "#00FF00"}}}})",
      R"({"grid": [1, 2], "notes": {"1": "a"}})",
      R"({"grid": {"@B": {"3": {"color": "#FF0000"}}}, "grid": {"@B": {"4": {"color": "#00FF00"}}}})",
      // the other members
      R"({"version": "x", "audioFile": 5, "grid": {}, "markers": [1.5, {"time": 2, "type": "red"}, {"time": -1},
          {"type": "green"}, {"time": 3, "type": "blue"}, "x", 1e400], "notes": {"3": "hi", "x": "no", "4": 5},
          "settings": {"totalCols": 50, "durationSec": 5.0}, "unknown": {"deep": )" + nested(40) + R"(}})",
      R"({"notes": [1], "markers": {"a": 1}, "settings": 1e400, "timestamp": 18446744073709551616})",
      R"({"markers": [], "notes": {}, "notes": {"1": "second"}})",
      // nesting deeper than kept
      R"({"grid": {"@B": {"3": {"color": "#FF0000", "x": )" + nested(30) + R"(}, "4": )" + nested(30) +
          R"(}}, "notes": )" + nested(30) + R"(, "markers": [)" + nested(30) + R"(]})",
      // wave records
      R"({"grid": {"@B": {"3": {"waveConfig": {"timer": 1}}}, "Wave": {"3": {"waveConfig": "not a wave"},
          "4": {"waveConfig": 5}, "5": {"importMarked": true, "importStep": 2, "waveCtl": "700-001"}}}})",
      // documents that are not objects
      "[1, 2]", "\"text\"", "5", "null", "  {}  ", "{}",
      // not JSON
      "", "   ", "{", "{\"grid\": {}} x", "{\"grid\": {\"a\": tru}}", "{\"a\" 1}", "{\"a\":1,}", "{\"unknown\": [1, }",
      "{\"grid\": {\"@B\": {\"1\": {\"color\": \"#FF0000\"}}}", "{\"grid\": {\"@B\": {\"1\": {\"color\": \"\xff\"}}}}",
      "{\"grid\": {\"@B\": {\"1\": {\"color\": \"a\nb\"}}}}", "{\"settings\": {\"x\": \"\\ud800\"}}",
      "{\"\\ud800\": 1}", "{\"grid\": {\"@B\": {\"1\": {\"color\": \"#FF0000\"}}}}}", "{\"unknown\": 01}",
      "{\"grid\": {\"@B\": {\"1\" {}}}}", "{\"grid\": {\"@B\": {\"1\": {}} \"2\": {}}}}",
      // a NUL byte ends the text
      std::string("2\0[", 3), std::string("{\"notes\": {\"1\": \"a\"}}\0 garbage", 30),
      std::string("{\"notes\": {\"1\": \"a\0\"}}", 22),
  };
  for (const std::string& raw : cases) {
    const std::string text = withLabels(raw);
    SCOPED_TRACE(text.substr(0, 200));
    const Loaded reference = load(text, DocumentParser::Reference);
    expectSame(load(text, DocumentParser::Fast), reference);
    // Seeding with the text's size varies the cuts between cases of different length, yet repeats
    // them on every run.
    TrickleSource source(text, static_cast<unsigned>(text.size()));
    expectSame(load({}, DocumentParser::Fast, 5.0, &source), reference);
  }
  Log::setSink(std::move(quiet));
}

TEST(DocumentReader, AFailingSourceLeavesNothingUsable) {
  auto quiet = Log::setSink({});
  const std::string text = savedShow(60, sample::fillRichShow);
  // Breaks off halfway, after the reader has been given a good part of the show.
  TrickleSource source(text, 3, text.size() / 2);
  Editor e(60);
  const LoadReport report = loadFountainSourceIntoState(e.state, source);
  EXPECT_FALSE(report.isUsable);
  ASSERT_FALSE(report.issues.empty());
  // A read error is reported through the same "not JSON: " issue as a syntax error, with the
  // source's own words behind it.
  EXPECT_EQ(report.issues.front(), "not JSON: Input/output error");
  EXPECT_EQ(source.error(), "Input/output error");
  Log::setSink(std::move(quiet));
}

TEST(DocumentReader, AFileLargerThanTheLimitIsRefusedBeforeReading) {
  const auto path = std::filesystem::temp_directory_path() / "tival-reader-limit.fountain";
  // The stream is a temporary, closed at the end of this statement, so the 12 bytes are on disk
  // before the file is opened.
  std::ofstream(path) << "{\"grid\": {}}";
  FileDocumentSource source;
  std::string error;
  EXPECT_FALSE(source.open(path.string(), 5, &error));
  EXPECT_EQ(error, "is too large (12 bytes; the limit is 5 bytes)");
  FileDocumentSource ok;
  ASSERT_TRUE(ok.open(path.string(), 100, &error));
  EXPECT_EQ(readStoredDuration(ok), std::nullopt);
  // Looking for the duration has already consumed input, so the source must go back to its start
  // before the document is streamed from it.
  ASSERT_TRUE(ok.rewind());
  Json rest;
  EXPECT_TRUE(streamDocument(ok, rest, DocumentStream{[](auto&, auto&, Json&&) {}, {}, {}, nullptr}));
  // Cells go to the callback and the remaining members to rest, where the grid stays behind as an
  // empty object.
  EXPECT_EQ(rest.dump(), R"({"grid":{}})");
  std::filesystem::remove(path);
}

TEST(DocumentReader, StoredDuration) {
  // Only a number directly inside the top-level settings counts, and of repeated keys the last one
  // wins: 3 then 4 gives 4. A text that breaks off after the settings still yields its duration.
  const std::pair<std::string, std::optional<double>> cases[] = {
      {R"({"grid": {"a": {"1": {}}}, "settings": {"totalCols": 3, "durationSec": 12.5}})", 12.5},
      {R"({"settings": {"durationSec": 3, "durationSec": 4}})", 4.0},
      {R"({"settings": {"durationSec": 3}, "settings": {"durationSec": 7}})", 7.0},
      {R"({"settings": {"durationSec": "3"}})", std::nullopt},
      {R"({"settings": {"inner": {"durationSec": 3}}})", std::nullopt},
      {R"({"durationSec": 3})", std::nullopt},
      {R"([{"settings": {"durationSec": 3}}])", std::nullopt},
      {R"({"settings": {"durationSec": 9}, "grid": {)", 9.0},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readStoredDuration(text), expected);
    // Cuts the same text into small pieces, so keys and numbers may be split between two reads.
    TrickleSource source(text, 1);
    EXPECT_EQ(readStoredDuration(source), expected);
  }
}

}  // namespace
}  // namespace tival
