/*
 * Runs the export, check and verify commands on fountain show files in process and compares their
 * status, standard output and standard error. The three share one signature, so a single helper
 * calls them all. Each test works in its own temporary folder and writes its odd inputs there,
 * while the ordinary case is a show from the test data. Several tests cross-check the commands:
 * what the check reports must appear in the export, and an export must verify against its own
 * show.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/FountainCommands.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

// TIVAL_TEST_DATA must be a string literal defined by the build.
const std::string SHORT_SHOW = std::string(TIVAL_TEST_DATA) + "/fountain/short-show.fountain";

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun run(int (*command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
        std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = command(args, out, err);
  return {status, out.str(), err.str()};
}

class CliTest : public ::testing::Test {
 protected:
  // The process id and the test name together keep tests that run at the same time in separate
  // processes out of each other's folder.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tival-cli-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writing the same name again replaces the earlier file; the loop over unusable texts relies on
  // that.
  std::string file(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    EXPECT_TRUE(writeFileAtomically(p, text));
    return p.string();
  }
  fs::path dir;
};

TEST_F(CliTest, ExportCtlWritesTheShowToStandardOutput) {
  const CliRun r = run(runExportCtl, {SHORT_SHOW});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole text is compared, so an added, missing or reordered command fails. Times count
  // tenths of a second, one per grid column, and columns where nothing changes get no line: 120
  // columns give seven lines here.
  EXPECT_EQ(r.out,
            "Created by Norvane Velmoran v3.3.5\n"
            "00:00.0 099-000 255-000 017-000000 018-000000 019-000000 020-000000 021-000000 022-000000 "
            "023-000000\n"
            "00:01.0 057-FF0000\n"
            "00:01.2 001-019\n"
            "00:02.1 057-000000\n"
            "00:04.0 033-065\n"
            "00:05.0 099-000 255-000\n"
            "00:10.0 011-000\n");
}

TEST_F(CliTest, ExportCtlToAFileAndWithAShorterDuration) {
  const std::string out = (dir / "show.ctl").string();
  CliRun r = run(runExportCtl, {SHORT_SHOW, "--duration", "6", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // With -o the show goes to the file and standard output stays empty.
  EXPECT_EQ(r.out, "");
  std::string text;
  ASSERT_TRUE(readWholeFile(out, MAX_DOCUMENT_FILE_BYTES, text));
  EXPECT_NE(text.find("00:05.0 099-000 255-000\n"), std::string::npos);
  EXPECT_EQ(text.find("00:10.0"), std::string::npos) << "columns past 6 s are dropped";
}

TEST_F(CliTest, ExportCtlRefusesWhatItCannotUseWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* reason;
  };
  const std::string notJson = file("bad.fountain", "{ nope");
  const std::string array = file("array.fountain", "[1, 2]");
  // Valid JSON and a valid show apart from its length, so it fails without --duration and succeeds
  // with it at the end of this test.
  const std::string noDuration = file("nodur.fountain", R"({"grid": {}})");
  // Status 2 marks arguments that are wrong in themselves, status 1 a file that cannot be read,
  // understood or written. Each reason is a fragment of the message, so the rest of the wording is
  // free to change.
  const Case cases[] = {
      {{}, 2, "no fountain file given"},
      {{SHORT_SHOW, "--duration"}, 2, "--duration needs a value"},
      {{SHORT_SHOW, "--duration", "-3"}, 2, "--duration must be"},
      {{SHORT_SHOW, "--duration", "1e12"}, 2, "--duration must be"},
      {{SHORT_SHOW, "--frobnicate"}, 2, "unknown option"},
      {{(dir / "missing.fountain").string()}, 1, "cannot read"},
      {{notJson}, 1, "not JSON"},
      {{array}, 1, "cannot be used"},
      {{noDuration}, 1, "pass --duration"},
      {{SHORT_SHOW, "-o", (dir / "no-such-folder" / "x.ctl").string()}, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    const CliRun r = run(runExportCtl, c.args);
    EXPECT_EQ(r.status, c.status) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  const CliRun ok = run(runExportCtl, {noDuration, "--duration", "2"});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(CliTest, CheckListsWhatLoadingWouldSkip) {
  CliRun r = run(runCheck, {SHORT_SHOW});
  // Skipped cells and rows are findings, not failures: the show still loads, so the status stays
  // 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("unknown row \"Ring 9 -> Z\" skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 cell(s) beyond the grid's last column 119 skipped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 marker(s)"), std::string::npos) << r.out;

  // Two unreadable values in otherwise sound cells: a number where a colour belongs and a string
  // where a wave record belongs. There is no duration either, so the check falls back to 60 s and
  // says so.
  const std::string bad = file("bad.fountain", R"({"grid": {"Back Row": {"3": {"color": 42}}, "Wave": {"4": {"waveConfig": "nonsense"}}}})");
  r = run(runCheck, {bad});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("checked against 60 s"), std::string::npos);
  EXPECT_NE(r.out.find("color 42 is not a colour"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wave record unreadable"), std::string::npos) << r.out;

  // An array, broken JSON and a bare string: none is an object, so nothing can be loaded. The
  // verdict goes to both streams, with one line on standard error.
  for (const char* text : {"[1]", "{not json", "\"text\""}) {
    r = run(runCheck, {file("unusable.fountain", text)});
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_NE(r.out.find("unusable"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind("tival check: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("unusable: "), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// Everything loading or the export drops or changes is one line of the
// report, and the export does what the line says.
TEST_F(CliTest, CheckAccountsForWhatTheExportChanges) {
  // Wraps the value in 40 arrays, well past the 24 levels that are kept.
  std::string deep = "1";
  for (int i = 0; i < 40; ++i) deep = "[" + deep + "]";
  // The record is left open after \"timer\": so that each use below can add its own number and the
  // closing brace.
  const std::string wave = R"({"action1":{"modules":[],"group":"all","direction":"both","action":"wave"},)"
                           R"("action2":{"modules":[],"group":null,"action":"none"},"timer":)";
  // 3 s give 30 columns, 0 to 29. The gradient starts at column 10 and asks for 1000, of which 20
  // fit. The two waves carry a timer that is far too large and one that is negative.
  const std::string show =
      R"({"grid": {"Back Row": {"5": {"color": "#FF0000", "deep": )" + deep + R"(}, )"
      R"("10": {"gradientData": {"startCol": 10, "count": 1000, "startColor": "#000000", "endColor": "#FF0000"}}},)"
      R"("Wave": {"20": {"waveConfig": )" + wave + R"(1e308}, "waveStartMarker": true},)"
      R"("25": {"waveConfig": )" + wave + R"(-2}, "waveStartMarker": true}}},)"
      R"("settings": {"durationSec": 3}})";
  const std::string path = file("edge.fountain", show);
  const CliRun r = run(runCheck, {path});
  ASSERT_EQ(r.status, 0) << r.err;
  const char* lines[] = {
      "row \"Back Row\" column 5: values nested deeper than 24 levels dropped",
      "row \"Back Row\" column 10: gradient over 1000 columns runs past the grid's last column 29; the CTL fades "
      "over the 20 column(s) up to it, to the colour reached there",
      "row \"Wave\" column 20: wave timer 1e+308 is clamped to 1000000000000000 hundredths in the CTL",
      "row \"Wave\" column 25: wave timer -2.0 is not above 0; the CTL has no 090 command for it",
  };
  for (const char* line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // The count proves that the four lines above are the whole list and nothing else was reported.
  EXPECT_NE(r.out.find("; 4 issue(s)"), std::string::npos) << r.out;

  // The gradient's last column in the grid is 29, 19 steps after its start, so red reaches 19 ×
  // 255 / 999 = 4.85, rounded to 05. The 020 matches the 20 columns in the report.
  const CliRun ctl = run(runExportCtl, {path});
  ASSERT_EQ(ctl.status, 0) << ctl.err;
  // 19 of 999 steps from black to red: 0x13 = 19 × 255 / 999 rounded.
  EXPECT_NE(ctl.out.find("00:01.0 057-000000 157-020 057-050000\n"), std::string::npos) << ctl.out;
  // Column 20 is 2.0 s. The value is the clamp of 10^15 plus 100 hundredths, not the 1e308 of the
  // file.
  EXPECT_NE(ctl.out.find("00:02.0 090-1000000000000100 "), std::string::npos) << ctl.out;
  EXPECT_EQ(ctl.out.find("00:02.5 090"), std::string::npos) << ctl.out;
}

}  // namespace
}  // namespace tival

namespace tival {
namespace {

TEST_F(CliTest, VerifyCtlReplaysTheFileAgainstTheShow) {
  // Without a CTL file the command checks the show's own export.
  CliRun own = run(runVerifyCtl, {SHORT_SHOW});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out, "identical over 120 columns\n");

  const std::string good = run(runExportCtl, {SHORT_SHOW}).out;
  EXPECT_EQ(run(runVerifyCtl, {SHORT_SHOW, file("good.ctl", good)}).status, 0);

  std::string altered = good;
  // Replaces exactly the 15 characters of that line, so one level differs at column 12 and all
  // else stays the same.
  altered.replace(altered.find("00:01.2 001-019"), 15, "00:01.2 001-020");
  CliRun diff = run(runVerifyCtl, {SHORT_SHOW, file("altered.ctl", altered)});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.out.rfind("first difference at 00:01.2 (column 12): ", 0), 0u) << diff.out;
  EXPECT_NE(diff.out.find("file commands: 001-020; show commands: 001-019"), std::string::npos) << diff.out;

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The header is 34 characters long, which puts the carriage return in column 35, as the expected
  // message says.
  const std::string crlf = file("crlf.ctl", "Created by Norvane Velmoran v3.3.5\r\n");
  // The folder and /dev/zero must be refused by their kind: reading /dev/zero to its end would
  // never finish.
  const Case cases[] = {
      {{}, 2, "tival verify-ctl: no fountain file given\n"},
      {{SHORT_SHOW, "a.ctl", "b.ctl"}, 2, "tival verify-ctl: more than one input file given\n"},
      {{SHORT_SHOW, "--bogus"}, 2, "tival verify-ctl: unknown option --bogus\n"},
      {{SHORT_SHOW, crlf}, 1,
       "tival verify-ctl: " + crlf + ": line 1, column 35: carriage return: lines must end with a line feed only\n"},
      {{SHORT_SHOW, dir.string()}, 1, "tival verify-ctl: cannot read " + dir.string() + ": is a folder, not a file\n"},
      {{SHORT_SHOW, "/dev/zero"}, 1, "tival verify-ctl: cannot read /dev/zero: is not a regular file\n"},
  };
  for (const Case& c : cases) {
    const CliRun r = run(runVerifyCtl, c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace tival
