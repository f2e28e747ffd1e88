/*
 * Exercises saving, loading, autosave and recovery of a show document on real files in a temporary
 * folder, while dialogs, settings, timers and the clock are replaced so that tests can steer and
 * inspect them. A typical test fills the shared State, lets FountainFiles write or read the
 * document, and compares the grid, the alerts and the bytes on disk. The song has to be set before
 * a save, since the document and recovery names are derived from its path. Reading by stream and
 * reading by tree are compared with each other, and the two JSON readers likewise. Background
 * loads are held back by a small runner so that a test decides when each one finishes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ctl/CTLGenerator.h"
#include "page/StatusBarModel.h"
#include "document/FountainFiles.h"
#include "document/DocumentReader.h"
#include "document/HostFS.h"
#include "host/FileService.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed read
// the test therefore goes on with whatever text was read.
std::string readText(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(readWholeFile(p, MAX_DOCUMENT_FILE_BYTES, s)) << p;
  return s;
}

// A failing ASSERT leaves this helper, not the calling test, which is marked as failed but
// continues.
void writeText(const fs::path& p, const std::string& s) { ASSERT_TRUE(writeFileAtomically(p, s)); }

TEST(HostFS, FileNamesFollowTheSong) {
  struct Case {
    const char* song;
    const char* dir;
    const char* base;
    const char* fountain;
  };
  // Backslashes come out as slashes. The extension is cut at the last dot of the last path
  // component, so "Show.v2.mp3" keeps ".v2", the dot in the folder "/a.b" is left alone, and the
  // leading dot of ".hidden" does not start an extension.
  const Case cases[] = {
      {"/music/Show.v2.mp3", "/music", "Show.v2", "/music/Show.v2.fountain"},
      {"C:\\Songs\\Intro.mp3", "C:/Songs", "Intro", "C:/Songs/Intro.fountain"},
      {"/mixed\\folder/Song A.wav", "/mixed/folder", "Song A", "/mixed/folder/Song A.fountain"},
      {"/a.b/song", "/a.b", "song", "/a.b/song.fountain"},
      {"Intro.mp3", "", "Intro", "Intro.fountain"},  // never "/Intro.fountain" at the root
      {"/Intro.mp3", "/", "Intro", "/Intro.fountain"},
      {"/x/.hidden", "/x", ".hidden", "/x/.hidden.fountain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostFS::getDirectory(c.song), c.dir) << c.song;
    EXPECT_EQ(HostFS::getBasename(c.song), c.base) << c.song;
    EXPECT_EQ(HostFS::fountainPathFor(c.song), c.fountain) << c.song;
    EXPECT_EQ(HostFS::recoveryPathFor(c.song), std::string(c.fountain) + ".recovery") << c.song;
  }
}

// Gives each test a folder of its own and a fresh set of collaborators around one FountainFiles.
// Members are built in the order declared and destroyed in reverse: hostFs needs fileScope and
// dialogs, and files needs nearly all of the others, so files has to stay last.
class FountainFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running side by side out of each
    // other's folders. remove_all clears what an earlier run with the same id may have left.
    dir = fs::temp_directory_path() /
          ("tival-fountain-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    songPath = (dir / "Intro.mp3").string();
    // Thirty seconds give 300 grid columns, 0 to 299, at ten columns a second. Column numbers in
    // the tests rely on this.
    sample::makeShow(state, 30.0);
    // A fixed clock makes saved timestamps predictable; the closing 517 is the millisecond part of
    // the timestamp expected below.
    files.setClock([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1770386602517)); });
    files.setStatusBar(&status);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Sets the name and path of the song. Reading the document beside it is a separate step,
  // songOpened, so a test can put files in place in between.
  void openSong() { files.setCurrentAudioFile("Intro.mp3", songPath); }
  fs::path fountainPath() const { return dir / "Intro.fountain"; }
  fs::path recoveryPath() const { return dir / "Intro.fountain.recovery"; }

  fs::path dir;
  std::string songPath;
  State state;
  CommandCache cache;
  FakeDialogs dialogs;
  StatusBarModel status;
  MemorySettingsStore settings;
  ManualScheduler scheduler;
  // The scope's root is the temporary folder, so every test folder lies inside it. The scope test
  // builds a narrower one of its own.
  FileService fileScope{{fs::temp_directory_path()}};
  HostFS hostFs{fileScope, &dialogs};
  FountainFiles files{state, cache, hostFs, dialogs, settings, scheduler};
};

TEST_F(FountainFileTest, FreshShowSavesEveryRowAndTheInitialisationColumn) {
  openSong();
  ASSERT_TRUE(files.saveFountainFile());
  const std::string text = readText(fountainPath());
  const Json data = Json::parse(text);
  std::vector<std::string> keys;
  // Collected in iteration order, so the comparison fixes the order of the members in the file as
  // well as their names.
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "timestamp", "audioFile", "grid", "markers", "notes", "settings"}));
  EXPECT_EQ(data["version"], "Norvane Quillcrest v3.3.5");
  EXPECT_EQ(data["timestamp"], "2026-02-06T14:03:22.517Z");
  EXPECT_EQ(data["audioFile"], "Intro");
  ASSERT_EQ(data["grid"].size(), 63u);
  int r = 0;
  // r advances with each row, so the labels have to appear in grid order. Rows without content are
  // still written, as empty objects.
  for (const auto& [label, row] : data["grid"].items()) EXPECT_EQ(label, getRowLabel(r++));
  EXPECT_EQ(data["grid"]["Reset Fountain"]["0"], (Json{{"visualColor", "#CB4154"}, {"reset", true}}));
  EXPECT_EQ(data["grid"]["Module 3"]["0"], (Json{{"color", "#000000"}}));
  EXPECT_EQ(data["grid"]["Ring 1 -> A"]["0"], (Json{{"color", "#7A7A7A"}}));
  EXPECT_EQ(data["grid"]["Ring 1 -> A"].size(), 1u);
  EXPECT_TRUE(data["grid"]["LIGHTS"].empty());
  // totalCols is written as 302 although the grid for 30 s has 300 columns.
  EXPECT_EQ(data["settings"], (Json{{"totalCols", 302}, {"durationSec", 30.0}}));
  EXPECT_NE(text.find("\n  \"grid\": {\n    \"WATER | Notes\": {}"), std::string::npos) << "two-blank indentation";
}

TEST_F(FountainFileTest, SaveLoadSaveGivesTheSameDocument) {
  openSong();
  sample::fillRichShow(state);
  const Json first = files.generateFountainData();

  // The second show has its own State and cache, so whatever it contains after loading can only
  // have come through the document text.
  State loaded;
  sample::makeShow(loaded, 30.0);
  CommandCache cache2;
  FountainFiles files2{loaded, cache2, hostFs, dialogs, settings, scheduler};
  // The clock belongs to each FountainFiles. Without the same fixed time here the two timestamps
  // would differ and the documents would not compare equal.
  files2.setClock([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1770386602517)); });
  const LoadReport report = files2.loadFountainData(Json::parse(documentText(first)));
  EXPECT_TRUE(report.issues.empty()) << report.issues.front();
  EXPECT_EQ(files2.songName(), "Intro");
  EXPECT_EQ(documentText(files2.generateFountainData()), documentText(first));
  EXPECT_EQ(files2.fountainText(), files.fountainText());
  // The text is laid out exactly as a JSON dump with two-blank indentation.
  const std::string text = files.fountainText();
  // fountainText must match what parsing it and dumping the tree gives, byte for byte, so
  // indentation, key order and number format may not drift apart.
  EXPECT_EQ(text, documentText(*parseDocumentJson(text)));

  // And the loaded show exports the same control file.
  WaveConfigCache w1, w2;
  // Each generator gets its own wave cache, so neither export can reuse waves parsed for the
  // other.
  EXPECT_EQ(CTLGenerator(loaded, cache2, w2).generateCTLFile(), CTLGenerator(state, cache, w1).generateCTLFile());
}

TEST_F(FountainFileTest, ALargeShowIsWrittenByTwoThreadsInPiecesAsTheWholeText) {
  // Five dense minutes: enough cells for the rows to be shared between two
  // threads, and text enough for the file to be flushed in steps.
  sample::makeShow(state, 300.0);
  sample::fillDenseShow(state);
  sample::fillRichShow(state);
  openSong();
  std::string pieces;
  int count = 0;
  // With a callback the text is handed out piece by piece and still returned whole, so both
  // results of the one call can be compared.
  const std::string text = files.fountainText([&](std::string_view piece) {
    pieces += piece;
    ++count;
  });
  // 5u << 20 is 5,242,880 bytes. The size is asserted first, because a smaller show might never
  // reach the path that writes in several pieces.
  ASSERT_GT(text.size(), 5u << 20);
  EXPECT_GT(count, 2);
  EXPECT_EQ(pieces, text);
  // The tree built by generateFountainData is the yardstick: rows shared between threads must
  // still join up in grid order.
  EXPECT_EQ(text, documentText(files.generateFountainData()));

  ASSERT_TRUE(files.saveFountainFile());
  std::string onDisk;
  ASSERT_TRUE(readWholeFile(fountainPath(), MAX_DOCUMENT_FILE_BYTES, onDisk));
  EXPECT_EQ(onDisk, text);
  // A save also puts the complete text into the settings, under "fountain_" and the song's name.
  EXPECT_EQ(settings.get("fountain_Intro"), text);
}

TEST_F(FountainFileTest, OlderDefaultColoursAreMigrated) {
  // Pairs of stored colour and colour after loading. Lower case and a missing "#" must still be
  // recognised, and the last pair shows that a colour outside the migration is left as it is.
  const std::pair<const char*, const char*> table[] = {
      {"#ff9001", "#FFA500"}, {"#4B0082", "#8B00FF"}, {"9999ff", "#EE82EE"}, {"#00EE76", "#00FF7F"},
      {"#4BFF3D", "#90EE90"}, {"#FFC200", "#FFCC99"}, {"#d2ffdb", "#FFE4B5"}, {"#123456", "#123456"},
  };
  Json grid = Json::object();
  int col = 1;
  // Columns start at 1 because colours stored for column 0 are not applied on loading. The same
  // count is restarted below to read the cells back.
  for (const auto& [old, now] : table) grid["Back Row"][std::to_string(col++)] = Json{{"color", old}};
  // Colours also occur in gradient ends and in visualColor. Both have to pass through the same
  // migration, or a show would mix old and new shades.
  grid["Module 1"]["20"] = Json{{"gradientData", {{"startCol", 20}, {"count", 3}, {"startColor", "#FF9001"}, {"endColor", "#4b0082"}}}};
  grid["Fireworks Sync"]["30"] = Json{{"visualColor", "#ffc200"}};
  files.loadFountainData(Json{{"grid", grid}});
  col = 1;
  for (const auto& [old, now] : table) EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, col++), now) << old;
  const CellExtras* e = state.gridEls.extras(rows::MODULE_1, 20);
  ASSERT_TRUE(e && e->gradient);
  EXPECT_EQ(e->gradient->startColor, "#FFA500");
  EXPECT_EQ(e->gradient->endColor, "#8B00FF");
  EXPECT_EQ(state.gridEls.at(rows::FIREWORKS_SYNC, 30).shown, packColor(0xFFCC99));
}

TEST_F(FountainFileTest, WaveStretchFromALongerSongEndsAtTheLastColumn) {
  // A timer of 1.0 s covers ten columns, 298 to 307, but the grid ends at 299. The end is cut to
  // 299 in both stored cells, while the start and its marker stay at 298.
  files.loadFountainData(Json::parse(R"({"grid": {"Wave": {
      "298": {"waveConfig": {"action1": {"individual": ["1"], "direction": "ltr", "action": "wave"}, "timer": 1.0,
              "startCol": 298}, "waveStart": 298, "waveEnd": 307, "waveStartMarker": true},
      "299": {"waveConfig": {"action1": {"individual": ["1"], "direction": "ltr", "action": "wave"}, "timer": 1.0,
              "startCol": 298}, "waveStart": 298, "waveEnd": 307}}}})"));
  ASSERT_EQ(state.gridEls.cols(), 300);
  EXPECT_EQ(state.gridEls.wave(298).waveEnd, 299);
  EXPECT_EQ(state.gridEls.wave(299).waveEnd, 299);
  EXPECT_EQ(state.gridEls.wave(299).waveStart, 298);
  EXPECT_TRUE(state.gridEls.at(rows::WAVE, 298).has(cellflags::WAVE_START));
}

TEST_F(FountainFileTest, MarkersAsNumbersOrObjects) {
  // A bare number becomes a green marker, and so does an object with no type or an unknown one
  // such as "purple". The text entry, the object without a time and the negative time are dropped.
  files.loadFountainData(Json::parse(R"({"grid": {}, "markers": [1.5, {"time": 2}, {"time": 3, "type": "red"},
      {"time": 4, "type": "purple"}, "soon", {"type": "red"}, -1]})"));
  EXPECT_EQ(state.markers, (std::vector<Marker>{{1.5, "green"}, {2, "green"}, {3, "red"}, {4, "green"}}));
}

TEST_F(FountainFileTest, CellsOutsideTheGridOrTheirDomainAreSkipped) {
  // Each row mixes faults with valid neighbours to show that one bad cell does not cost the rest
  // of its row. The column key of twenty digits fits no 64-bit integer, so it must be turned down
  // rather than wrap into the grid.
  const Json data = Json::parse(R"({
    "grid": {
      "Curtain": {"9999": {"water": 2}, "-5": {"water": 2}, "99999999999999999999": {"water": 1}, "12": {"water": 4}},
      "Ring 2 -> A": {"3": {"water": 1}},
      "Ring 1 -> A": {"4": {"water": "abc"}, "5": {"water": 9}, "6": {"water": 2.0}},
      "Back Row": {"7": {"color": 42}, "8": {"color": "#00FF00"}, "9": "red"},
      "Wave": {"10": {"waveConfig": "nonsense", "waveStart": 10, "waveEnd": 10, "waveStartMarker": true}},
      "Speed": {"11": {"sweepSpeed": 9}, "13": {"sweepSpeed": 3}},
      "Direction": {"11": {"sweepDirection": "X"}},
      "Ring 3 -> A": {"11": {"color": "#FF0000", "sweepSpeed": 2}},
      "Module 2": [1, 2, 3]
    },
    "notes": {"3": "fine", "x": "bad", "4": 17},
    "markers": "none"
  })");
  const LoadReport report = files.loadFountainData(data);
  const Grid& g = state.gridEls;
  EXPECT_TRUE(report.isUsable);
  EXPECT_EQ(g.at(rows::CURTAIN, 12).water(), 4);
  // 2.0 is accepted because its value is whole, while the text "abc" and the level 9 in the cells
  // before it are refused.
  EXPECT_EQ(g.at(rows::FIRST_WATER, 6).water(), 2);
  EXPECT_FALSE(g.at(rows::FIRST_WATER, 4).hasWater());
  EXPECT_FALSE(g.at(rows::FIRST_WATER, 5).hasWater());
  EXPECT_FALSE(g.color(rows::BACK_ROW, 7));
  EXPECT_EQ(g.color(rows::BACK_ROW, 8), "#00FF00");
  EXPECT_FALSE(g.at(rows::WAVE, 10).has(cellflags::WAVE_MARKED));
  // Sweep values are held as characters: 0 means that none is set, and the number 3 from the file
  // is stored as '3'.
  EXPECT_EQ(g.at(rows::SPEED, 11).sweep, 0);
  EXPECT_EQ(g.at(rows::SPEED, 13).sweep, '3');
  EXPECT_EQ(g.at(rows::DIRECTION, 11).sweep, 0);
  EXPECT_FALSE(g.color(rows::FIRST_WATER + 4, 11)) << "water rows take no colour";
  EXPECT_EQ(noteText(g, 3), "fine");
  // Skipped cells are listed in the report and raise no alert; the document as a whole still
  // counts as usable.
  EXPECT_TRUE(dialogs.alerts.empty()) << dialogs.lastAlert();
  // Everything skipped is named for `tival check`.
  EXPECT_GE(report.issues.size(), 12u);
  // The issues are joined into one text, so the search below depends neither on their order nor on
  // their full wording.
  const std::string all = [&] {
    std::string s;
    for (const auto& i : report.issues) s += i + "\n";
    return s;
  }();
  for (const char* expected : {"unknown row \"Ring 2 -> A\"", "beyond the grid", "\"abc\"", "not a colour",
                               "wave record unreadable", "\"Module 2\" is array", "markers is not a list"})
    EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
}

TEST_F(FountainFileTest, LoadingTextCellByCellMatchesLoadingTheTree) {
  sample::fillRichShow(state);
  const std::string rich = files.fountainText();
  // Packs the irregular cases into one text: wrong value kinds, an unknown row, a row that is no
  // object, a column beyond the grid, and a wave with a null group. Both ways of loading have to
  // turn down the same things.
  const std::string messy = R"({"grid": {"Back Row": {"3": {"color": 42}, "4": {"color": "#ABCDEF"}, "x": {}},
      "Nowhere": {"1": {"water": 1}}, "Module 2": "red", "Curtain": {"99999": {"water": 1}, "5": 7},
      "Wave": {"8": {"waveConfig": {"action1": {"individual": ["2"], "group": null, "direction": "ltr",
      "action": "wave", "pulsate": 0}, "timer": 0.5, "startCol": 8}, "waveStart": 8, "waveEnd": 12,
      "waveStartMarker": true}}}, "markers": [1, {"time": 2, "type": "red"}], "notes": {"2": "hi"},
      "audioFile": "Messy"})";
  // Each text is loaded twice into fresh states, once as a stream of cells and once from a parsed
  // tree. The issues, the number of cells applied, the resulting document and the song name all
  // have to agree.
  for (const std::string& text : {rich, std::string(messy)}) {
    State a, b;
    sample::makeShow(a, 30.0);
    sample::makeShow(b, 30.0);
    CommandCache ca, cb;
    FountainFiles fa{a, ca, hostFs, dialogs, settings, scheduler}, fb{b, cb, hostFs, dialogs, settings, scheduler};
    // One fixed clock for both, so the saved timestamps agree.
    const auto fixed = [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1770386602517)); };
    fa.setClock(fixed);
    fb.setClock(fixed);
    LoadReport ra = fa.loadFountainText(text);
    LoadReport rb = fb.loadFountainData(*parseDocumentJson(text));
    // The order in which the two ways meet a problem is not part of the comparison, so both lists
    // are sorted first.
    std::sort(ra.issues.begin(), ra.issues.end());
    std::sort(rb.issues.begin(), rb.issues.end());
    EXPECT_EQ(ra.issues, rb.issues);
    EXPECT_EQ(ra.cellsApplied, rb.cellsApplied);
    EXPECT_EQ(fa.fountainText(), fb.fountainText());
    EXPECT_EQ(fa.songName(), fb.songName());
  }
}

TEST_F(FountainFileTest, TextThatBreaksOffHalfwayLeavesNoHalfShow) {
  openSong();
  // The cell in column 7 is complete before the text breaks off in column 8. It would stay in the
  // grid if streamed cells were kept without waiting for the end of the document.
  writeText(fountainPath(), R"({"grid": {"Back Row": {"7": {"color": "#0000FF"}, "8": {"colo)");
  files.songOpened();
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 7));
  // Column 0 still has its initial black, so the failed load left an initialised grid and not a
  // blank one.
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 0), "#000000");
  EXPECT_TRUE(dialogs.alerts.empty());
  // JSON that is no fountain document: the song opens silently as well.
  writeText(fountainPath(), "[1, 2, 3]");
  files.songOpened();
  EXPECT_TRUE(dialogs.alerts.empty()) << dialogs.lastAlert();
  const LoadReport report = files.loadFountainText(R"({"grid": {"Back Row": {"7": {"color": "#0000FF"}})");
  EXPECT_FALSE(report.isUsable);
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 7));
  // rfind with position 0 tests for a prefix: it can match only at the start. Loading text
  // directly reports the failure, whereas songOpened kept quiet about the same kind of fault.
  EXPECT_EQ(dialogs.lastAlert().rfind("Error loading fountain file: ", 0), 0u);
}

TEST_F(FountainFileTest, UnusableDocumentsLeaveAnInitialisedGridAndSaySo) {
  // Starts from a filled show, so the checks can tell a grid that was reset from one that was
  // never touched.
  sample::fillRichShow(state);
  for (const char* text : {"[1, 2, 3]", "\"just text\"", "42", "null"}) {
    dialogs.alerts.clear();
    const LoadReport report = files.loadFountainData(Json::parse(text));
    EXPECT_FALSE(report.isUsable) << text;
    EXPECT_EQ(dialogs.lastAlert().rfind("Error loading fountain file: ", 0), 0u) << text;
    EXPECT_EQ(state.gridEls.color(rows::MODULE_1, 0), "#000000") << "column 0 is initialised again";
    EXPECT_TRUE(state.gridEls.at(rows::RESET_FOUNTAIN, 0).has(cellflags::RESET_MARK));
  }
  // A grid that is an array is replaced by an empty one; markers still load.
  const LoadReport report = files.loadFountainData(Json::parse(R"({"grid": [1], "markers": [2.5]})"));
  // The wrong kind of grid does not make the document unusable as long as the top level is an
  // object.
  EXPECT_TRUE(report.isUsable);
  EXPECT_EQ(state.markers.size(), 1u);
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 20)) << "the old show was cleared";
}

TEST_F(FountainFileTest, DeepNestingAndGarbageDoNotParse) {
  EXPECT_FALSE(parseDocumentJson("{not json"));
  EXPECT_FALSE(parseDocumentJson(""));
  // Nesting beyond what our files use is cut off while parsing, so nothing
  // later (copying, comparing, writing) recurses through 200,000 levels.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // Well-formed but too deep text still parses: the result is a shortened tree and not a failure,
  // which is why the next line asserts that there is a value.
  const auto shallow = parseDocumentJson(deep);
  ASSERT_TRUE(shallow);
  EXPECT_LT(documentText(*shallow).size(), 2000u);
  // What remains is an array at the top level, and that is no fountain document.
  EXPECT_FALSE(files.loadFountainData(*shallow).isUsable);
  // Deep nesting inside an otherwise good file is dropped, the rest kept.
  const std::string text = R"({"grid": {"Back Row": {"5": {"color": "#FF0000", "x": )" + std::string(5000, '[') +
                           std::string(5000, ']') + "}}}}";
  const auto data = parseDocumentJson(text);
  ASSERT_TRUE(data);
  files.loadFountainData(*data);
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 5), "#FF0000");
}

// Whole documents (range files, the corpus, the save's own check) are read
// with simdjson and must come out as the reference reader builds them: key
// order, keys given twice, number kinds, escapes, nesting cut at the same
// depth whether simdjson reads it or hands it on.
TEST(DocumentJson, FastAndReferenceReadersBuildTheSameValue) {
  // The two texts differ only in depth, 30 and 2,000 levels. The shallow one goes through the
  // comparison loop, and the deep one must end up as the same shortened value.
  const std::string nested30 = "{\"a\": 1, \"x\": " + std::string(30, '[') + std::string(30, ']') + "}";
  const std::string nested2000 = "{\"a\": 1, \"x\": " + std::string(2000, '[') + std::string(2000, ']') + "}";
  // The numbers sit on the edges of the integer kinds: 18446744073709551615 is the largest
  // unsigned 64-bit value and the next one up no longer fits. The object with "b" twice checks
  // that both readers settle repeated keys alike.
  const std::string texts[] = {
      R"({"cells": [{"row": 3, "col": 7, "color": "#FF0000"}], "startCol": 1, "endCol": 4})",
      R"({"b": 1, "a": 2, "b": 3})",
      R"([0, -0, 1, -1, 1.5, -2.25e-3, 1E2, 18446744073709551615, 18446744073709551616, -9223372036854775808])",
      R"([1e308, 4.9e-324, 0.1, 123456789012345678901234567890])",
      R"({"s": "\u00e9\ud83d\ude00\n\t\"\\/", "t": true, "f": false, "n": null, "e": {}, "l": []})",
      "  {\"x\" :\n[ 1 ,2 ]\t}  ",
      nested30,
  };
  // The text and every value's kind (signed, unsigned, float…) in order.
  std::function<std::string(const Json&)> kinds = [&](const Json& j) {
    std::string out(1, static_cast<char>('a' + static_cast<int>(j.type())));
    if (j.is_structured()) {
      for (const Json& v : j) out += kinds(v);
    }
    return out;
  };
  for (const std::string& text : texts) {
    // The fast reader may decline a text that the reference accepts, so its result is compared
    // only when there is one. parseDocumentJson has to match the reference either way.
    const auto fast = readJsonFast(text);
    const auto reference = parseDocumentJsonByReference(text);
    ASSERT_TRUE(reference) << text;
    const auto read = parseDocumentJson(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->dump(), reference->dump()) << text;
    EXPECT_EQ(kinds(*read), kinds(*reference)) << text;
    if (fast) {
      EXPECT_EQ(kinds(*fast) + fast->dump(), kinds(*reference) + reference->dump()) << text;
    }
  }
  // Too deep for simdjson: the reference reads it and cuts it where the
  // fast reader cuts a shallower one.
  EXPECT_FALSE(readJsonFast(nested2000));
  // Equal dumps for 2,000 and 30 levels show that the cut falls at the same depth whichever reader
  // did the work.
  EXPECT_EQ(parseDocumentJson(nested2000)->dump(), parseDocumentJson(nested30)->dump());
  // Not JSON for either.
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "[1] 2", "\"\xff\"", "[01]", "[NaN]"}) {
    EXPECT_FALSE(readJsonFast(bad)) << bad;
    EXPECT_FALSE(parseDocumentJson(bad)) << bad;
  }
}

// Streaming keeps nothing it skips: cells turned down before they are read,
// members a fountain file does not have, rows that are lists. What stays
// is the few small members loading reads.
TEST_F(FountainFileTest, StreamingKeepsNothingItSkips) {
  // Each of the 2,000 entries takes 53 characters with quotes and comma, so the list is about 106
  // kB. It is placed in an unknown member, in a cell that is turned down and in a row that should
  // be an object.
  std::string big = "[";
  for (int i = 0; i < 2000; ++i) big += "\"" + std::string(50, 'x') + "\",";
  big += "0]";
  const std::string text = R"({"history": )" + big + R"(, "grid": {"Back Row": {"5": {"color": "#FF0000"}, )"
                           R"("900": {"color": "#00FF00", "pad": )" + big + R"(}}, "Curtain": )" + big +
                           R"(}, "notes": {}, "settings": {"durationSec": 1}})";
  Json rest;
  std::vector<std::string> delivered, asked;
  // The last callback is asked with row and column before a cell's value is read, and its answer
  // decides whether the cell is delivered. Column 900 is asked about but never delivered.
  const bool ok = streamDocumentJson(
      text, rest, [&](const std::string&, const std::string& col, Json&&) { delivered.push_back(col); }, nullptr,
      [&](const std::string&, const std::string& col) {
        asked.push_back(col);
        return col == "5";
      });
  ASSERT_TRUE(ok);
  EXPECT_EQ(asked, (std::vector<std::string>{"5", "900"}));
  EXPECT_EQ(delivered, (std::vector<std::string>{"5"}));
  // "history" is gone, the row has lost both cells, and the list in place of a row is reduced to
  // an empty one. Its kind survives, which is what lets loading report it as an array.
  EXPECT_EQ(rest, Json::parse(R"({"grid": {"Back Row": {}, "Curtain": []}, "notes": {}, "settings": {"durationSec": 1}})"));
  // Loading reports the skipped cell and the row that is not an object.
  const LoadReport report = files.loadFountainText(text);
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 5), "#FF0000");
  EXPECT_NE(std::find(report.issues.begin(), report.issues.end(), "row \"Curtain\" is array, not an object; skipped"),
            report.issues.end());
}

TEST_F(FountainFileTest, LoadingReplacesTheWholeShowIncludingSweepsAndImports) {
  setSweepValue(state.gridEls, rows::SPEED, 40, '6');
  setImportMarker(state.gridEls, 41, 1, "700-001");
  // Raising the revision marks the show as changed, so the last check proves that loading clears
  // that state.
  ++state.revision;
  files.loadFountainData(Json::parse(R"({"grid": {"Speed": {"50": {"sweepSpeed": 2}}}})"));
  EXPECT_EQ(state.gridEls.at(rows::SPEED, 40).sweep, 0);
  EXPECT_FALSE(state.gridEls.at(rows::WAVE, 41).has(cellflags::IMPORT_MARKER));
  EXPECT_EQ(state.gridEls.at(rows::SPEED, 50).sweep, '2');
  // The file holds nothing but the speed in column 50. The mark, the tooltip and the sweeping
  // flags in the controls row are worked out again after loading: column 60 is inside the sweep,
  // column 49 before it is not.
  EXPECT_EQ(state.gridEls.markText(rows::SWEEP_CONTROLS, 50), "S");
  EXPECT_EQ(state.gridEls.tooltip(rows::SWEEP_CONTROLS, 50), "Speed=2 (Adagio)");
  EXPECT_TRUE(state.gridEls.at(rows::SWEEP_CONTROLS, 60).has(cellflags::SWEEPING));
  EXPECT_FALSE(state.gridEls.at(rows::SWEEP_CONTROLS, 49).has(cellflags::SWEEPING));
  EXPECT_FALSE(state.hasUnsavedChanges());
}

TEST_F(FountainFileTest, ColumnZeroBecomesEditableOnlyForRealShowData) {
  // These are the values that initialisation itself puts into column 0, so finding them in a file
  // does not count as show data.
  files.loadFountainData(Json::parse(R"({"grid": {"Module 1": {"0": {"color": "#000000"}},
                                               "Ring 1 -> A": {"0": {"color": "#7A7A7A"}}}})"));
  EXPECT_FALSE(state.hasColumn0Data);
  files.loadFountainData(Json::parse(R"({"grid": {"Ring 1 -> A": {"0": {"water": 3}}}})"));
  EXPECT_TRUE(state.hasColumn0Data);
  EXPECT_EQ(state.gridEls.at(rows::FIRST_WATER, 0).water(), 3);
  // Red on the Back Row differs from the initial black and so counts as data, yet the cell keeps
  // its black.
  files.loadFountainData(Json::parse(R"({"grid": {"Back Row": {"0": {"color": "#FF0000"}}}})"));
  EXPECT_TRUE(state.hasColumn0Data);
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 0), "#000000") << "column-0 colours are never applied";
}

TEST_F(FountainFileTest, SuccessfulSaveKeepsCopyShowsSavedAndRemovesRecovery) {
  openSong();
  // The recovery file has to exist beforehand, or its absence after the save would prove nothing.
  writeText(recoveryPath(), "{}");
  ++state.revision;
  status.status = "Playing";
  status.statusColor = StatusBarModel::PLAYBACK_COLOR;
  ASSERT_TRUE(files.saveFountainFile());
  EXPECT_FALSE(state.hasUnsavedChanges());
  EXPECT_FALSE(fs::exists(recoveryPath()));
  EXPECT_EQ(settings.get("fountain_Intro"), readText(fountainPath()));
  EXPECT_EQ(status.status, "Saved");
  EXPECT_EQ(status.statusColor, SAVED_STATUS_COLOR);
  // The second save comes 1,000 ms after the first and starts the 2 s again, so "Saved" still
  // stands at 2,999 ms and goes at 3,000. What returns is "Playing" from before the first save,
  // not the "Saved" that the second one found.
  scheduler.advanceBy(1000);
  ASSERT_TRUE(files.saveFountainFile());  // a second save inside the 2 s
  scheduler.advanceBy(1999);
  EXPECT_EQ(status.status, "Saved");
  scheduler.advanceBy(1);
  EXPECT_EQ(status.status, "Playing");
  EXPECT_EQ(status.statusColor, StatusBarModel::PLAYBACK_COLOR);
}

TEST_F(FountainFileTest, SaveWithoutSongTellsTheUser) {
  EXPECT_FALSE(files.saveFountainFile());
  EXPECT_EQ(dialogs.lastAlert(), "Please load an audio file first to establish the fountain file name.");
  // A name without a path is a different case from no song at all: there is still nowhere to
  // write, and the user gets the shorter message.
  files.setCurrentAudioFile("Intro.mp3", std::nullopt);
  EXPECT_FALSE(files.saveFountainFile());
  EXPECT_EQ(dialogs.lastAlert(), "Please load an audio file first.");
}

TEST_F(FountainFileTest, FailedSaveLeavesFountainAndRecoveryFilesAsTheyWere) {
  struct Case {
    const char* error;
    const char* message;
  };
  // A refused permission is turned into advice about the folder, while other errors are passed on
  // in the system's words.
  const Case cases[] = {
      {"Permission denied",
       "Cannot save to this location: Directory is read-only.\n\nPlease choose a different location or check "
       "folder permissions."},
      {"No space left on device", "Error saving file: No space left on device"},
  };
  for (const auto& c : cases) {
    // The writer fails after leaving a half-written temporary behind, as a
    // full disk would.
    HostFS failing(fileScope, &dialogs, [&](const fs::path& p, std::string_view data, std::string* error) {
      std::ofstream(p.string() + ".tmp") << data.substr(0, data.size() / 2);
      fs::remove(p.string() + ".tmp");
      *error = c.error;
      return false;
    });
    FountainFiles f{state, cache, failing, dialogs, settings, scheduler};
    f.setCurrentAudioFile("Intro.mp3", songPath);
    writeText(fountainPath(), "previous fountain");
    writeText(recoveryPath(), "previous recovery");
    ++state.revision;
    EXPECT_FALSE(f.saveFountainFile());
    EXPECT_EQ(dialogs.lastAlert(), c.message);
    EXPECT_EQ(readText(fountainPath()), "previous fountain");
    EXPECT_EQ(readText(recoveryPath()), "previous recovery");
    EXPECT_TRUE(state.hasUnsavedChanges());
    // The copy in the settings is missing too, so it cannot hold a show that never reached the
    // disk.
    EXPECT_FALSE(settings.get("fountain_Intro"));
  }
}

TEST_F(FountainFileTest, ASaveThatFailsWhileTheFileIsBeingWrittenLeavesThePreviousFile) {
  sample::makeShow(state, 300.0);
  sample::fillDenseShow(state);
  openSong();
  // Written before the fork, so that the child's save has an older file which it must not damage.
  writeText(fountainPath(), "previous fountain");
  // A child limited to 3 MB per file stands for a disk that fills up after
  // the first pieces of the text went out.
  const pid_t child = ::fork();
  // The limit is set in a child because it holds for the whole process and would also hit later
  // tests. The child reports through its exit code, as gtest failures noted there do not reach the
  // parent, and _exit skips TearDown, which would delete the folder.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 3u << 20 is 3,145,728 bytes. With SIGXFSZ ignored, a write beyond the limit fails with "File
    // too large" instead of ending the process.
    const rlimit limit{3u << 20, 3u << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ++state.revision;
    const bool isSaved = files.saveFountainFile();
    const bool isTold = dialogs.lastAlert() == "Error saving file: File too large";
    ::_exit(!isSaved && isTold && state.hasUnsavedChanges() && !settings.get("fountain_Intro") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Both parts are needed: a child killed by a signal has no exit code to speak of.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readText(fountainPath()), "previous fountain");
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The document files obey the host's file scope: a song picked outside it
// brings its own companion files and nothing else, and a companion that is
// a link to a file out of scope is judged by where it leads.
TEST_F(FountainFileTest, DocumentFilesStayInTheFileScope) {
  const fs::path music = dir / "music";
  fs::create_directories(music);
  // The scope covers only the "home" folder, so "music" beside it is out of reach until a song
  // there has been picked.
  FileService scope({dir / "home"});
  HostFS hostFiles(scope, &dialogs);
  FountainFiles f{state, cache, hostFiles, dialogs, settings, scheduler};
  const std::string song = (music / "Intro.mp3").string();

  f.setCurrentAudioFile("Intro.mp3", song);
  EXPECT_FALSE(f.saveFountainFile()) << "a song nobody picked grants nothing";
  EXPECT_NE(dialogs.lastAlert().find("not allowed"), std::string::npos) << dialogs.lastAlert();
  EXPECT_FALSE(fs::exists(music / "Intro.fountain"));

  // Picking the song opens the way to its companions: the document, the recovery file and the
  // control file. Another song's document and a ".bak" in the same folder stay refused.
  scope.allowPicked(song);
  f.setCurrentAudioFile("Intro.mp3", song);
  ASSERT_TRUE(f.saveFountainFile());
  EXPECT_TRUE(f.saveRecoveryFile());
  EXPECT_TRUE(f.hasRecoveryFile());
  std::string error;
  EXPECT_TRUE(hostFiles.writeText((music / "Intro.ctl").string(), "ctl", &error)) << error;
  EXPECT_FALSE(hostFiles.writeText((music / "Other.fountain").string(), "x", &error));
  EXPECT_FALSE(hostFiles.readText((music / "Intro.mp3.bak").string(), 100, &error));

  // writeText goes straight to the disk and not through the scope, which lets the test place files
  // where hostFiles may not.
  writeText(dir / "secret.txt", "secret");
  // The real recovery file has to go first, since create_symlink fails on a name that exists.
  fs::remove(music / "Intro.fountain.recovery");
  fs::create_symlink(dir / "secret.txt", music / "Intro.fountain.recovery");
  EXPECT_FALSE(f.hasRecoveryFile());
  // The link has a permitted name but leads outside the scope, so it is neither offered as a
  // recovery file nor deleted, and its target is still there.
  EXPECT_FALSE(hostFiles.deleteRecoveryFile(song));
  EXPECT_TRUE(fs::exists(dir / "secret.txt"));
}

TEST_F(FountainFileTest, ReadOnlyFolderOnDisk) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the super-user";
  openSong();
  writeText(fountainPath(), "previous fountain");
  // Read and execute without write lets the folder be listed and entered, but no file can be
  // created in it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(files.saveFountainFile());
  // Write permission has to come back before the test ends, or TearDown could not remove the
  // folder.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(readText(fountainPath()), "previous fountain");
  EXPECT_NE(dialogs.lastAlert().find("Directory is read-only"), std::string::npos);
}

TEST_F(FountainFileTest, AutosaveSkipsWhilePlayingOrHidden) {
  openSong();
  bool visible = true;
  // The callback is asked again at later ticks, so changing the local variable is enough to hide
  // or show the page.
  files.startRecoveryAutosave([&] { return visible; });
  state.isPlaying = true;
  scheduler.advanceBy(60000);
  EXPECT_FALSE(fs::exists(recoveryPath()));
  state.isPlaying = false;
  visible = false;
  scheduler.advanceBy(60000);
  EXPECT_FALSE(fs::exists(recoveryPath()));
  visible = true;
  // The two skipped ticks at 60 s and 120 s did not stop the timer or shift its beat: the next one
  // falls exactly 60,000 ms later, and not 1 ms sooner.
  scheduler.advanceBy(59999);
  EXPECT_FALSE(fs::exists(recoveryPath()));
  scheduler.advanceBy(1);
  ASSERT_TRUE(fs::exists(recoveryPath()));
  EXPECT_TRUE(files.hasRecoveryFile());
  files.stopRecoveryAutosave();
  fs::remove(recoveryPath());
  // Two full periods pass without a new file, so the timer has really stopped.
  scheduler.advanceBy(120000);
  EXPECT_FALSE(fs::exists(recoveryPath()));
}

TEST_F(FountainFileTest, LoadRecoveryFileAsksLoadsAndRemovesIt) {
  files.loadRecoveryFile();
  EXPECT_EQ(dialogs.lastAlert(), "No file is currently open.");
  openSong();
  files.loadRecoveryFile();
  EXPECT_EQ(dialogs.lastAlert(), "No recovery file found for this sequence.");
  writeText(recoveryPath(), "{broken");
  // A recovery file counts only if its content can be read; the name on disk is not enough.
  EXPECT_FALSE(files.hasRecoveryFile());

  writeText(recoveryPath(), R"({"grid": {"Back Row": {"7": {"color": "#00FF00"}}}})");
  // Declining must leave both the grid and the recovery file alone, so that the user can still
  // accept later.
  dialogs.confirmAnswer = false;
  files.loadRecoveryFile();
  EXPECT_EQ(dialogs.confirms.back(), "Load recovery file? This will replace your current work.");
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 7));
  EXPECT_TRUE(fs::exists(recoveryPath()));

  dialogs.confirmAnswer = true;
  files.loadRecoveryFile();
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 7), "#00FF00");
  EXPECT_EQ(dialogs.lastAlert(), "Recovery file loaded successfully.");
  // The file is removed once it has been loaded, so the same recovery is not offered again.
  EXPECT_FALSE(fs::exists(recoveryPath()));
}

TEST_F(FountainFileTest, SongOpenLoadsTheFileBesideTheSong) {
  openSong();
  files.songOpened();
  EXPECT_EQ(dialogs.lastAlert(), "Audio file loaded: Intro.mp3\nNo sequence data found - starting fresh");
  // The status bar shows the song's base name followed by its full path in brackets.
  EXPECT_EQ(status.song, "Intro [" + songPath + "]");
  writeText(fountainPath(), R"({"grid": {"Back Row": {"7": {"color": "#0000FF"}}}})");
  dialogs.alerts.clear();
  files.songOpened();
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 7), "#0000FF");
  EXPECT_TRUE(dialogs.alerts.empty());
  writeText(fountainPath(), "not json at all");
  files.songOpened();
  EXPECT_TRUE(dialogs.alerts.empty()) << "an unreadable file opens the song quietly";
  // Opening the song must not overwrite a document it could not read, since the user may still
  // want to repair it.
  EXPECT_EQ(readText(fountainPath()), "not json at all");
  files.setCurrentAudioFile("Other.mp3", std::nullopt);
  files.songOpened();
  EXPECT_EQ(dialogs.lastAlert(), "Audio file loaded: Other.mp3");
}

// The show beside a song is read by background work: nothing changes until
// its result comes back, saving waits for it, and a result that another song
// or a reload has overtaken is dropped.
struct HeldBackground {
  std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
  FountainFiles::BackgroundRunner runner() {
    // The runner captures this, so the object must stay where it is for as long as jobs may be
    // handed to it.
    return [this](std::function<void()> work, std::function<void()> then) { jobs.emplace_back(work, then); };
  }
  // Runs the work and then its completion, as a real runner would on two threads. Job i is the
  // i-th one started, counted from 0.
  void finish(std::size_t i) {
    jobs[i].first();
    jobs[i].second();
  }
};

TEST_F(FountainFileTest, TheShowBesideASongLoadsInTheBackgroundAndTakesThePlaceOfTheGridWhenDone) {
  openSong();
  sample::fillRichShow(state);
  ASSERT_TRUE(files.saveFountainFile());
  const std::string saved = files.fountainText();
  sample::makeShow(state, 30.0);  // the song opens on an empty grid
  HeldBackground background;
  files.setBackground(background.runner());
  int loaded = 0;
  files.songOpened([&] { ++loaded; });
  ASSERT_EQ(background.jobs.size(), 1u);
  EXPECT_TRUE(files.isLoadingShow());
  // Column 20 of the Back Row is coloured in the rich show, so it serves here and below as the
  // sign of whether the load has landed.
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 20));
  EXPECT_FALSE(files.saveFountainFile());  // would write the empty grid over the file
  EXPECT_EQ(dialogs.lastAlert(), "The show is still loading; save again once it is shown.");
  EXPECT_EQ(readText(fountainPath()), saved);
  background.finish(0);
  EXPECT_EQ(loaded, 1);
  EXPECT_FALSE(files.isLoadingShow());
  EXPECT_EQ(state.gridEls.color(rows::BACK_ROW, 20), "#CB4154");
  EXPECT_EQ(files.fountainText(), saved);

  // Opened twice: only the second load counts. A cancelled one never lands.
  sample::makeShow(state, 30.0);
  files.songOpened([&] { ++loaded; });
  files.songOpened([&] { loaded += 10; });
  // Job 0 was the load above, so these two are jobs 1 and 2. Job 1 has been overtaken: its result
  // is dropped and its callback is not run. Job 2 adds 10, which takes the count from 1 to 11.
  background.finish(1);
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 20));
  EXPECT_EQ(loaded, 1);
  background.finish(2);
  EXPECT_EQ(loaded, 11);
  EXPECT_EQ(files.fountainText(), saved);
  sample::makeShow(state, 30.0);
  files.songOpened([&] { ++loaded; });
  files.cancelLoad();
  // The cancelled work still runs to its end, but the completion finds that it is no longer wanted
  // and touches neither the grid nor the count.
  background.finish(3);
  EXPECT_EQ(loaded, 11);
  EXPECT_FALSE(state.gridEls.color(rows::BACK_ROW, 20));
}

TEST_F(FountainFileTest, ALargeShowReportsItsProgressWhileItLoads) {
  sample::makeShow(state, 300.0);
  openSong();
  sample::fillDenseShow(state);
  ASSERT_TRUE(files.saveFountainFile());
  // Makes sure that the file is larger than the size from which progress is reported; a smaller
  // one would leave the list of reports empty.
  ASSERT_GT(fs::file_size(fountainPath()), FountainFiles::LOAD_PROGRESS_BYTES);
  const std::string saved = files.fountainText();
  sample::makeShow(state, 300.0);
  HeldBackground background;
  files.setBackground(background.runner());
  std::vector<double> progress;
  files.setLoadProgress([&](double f) { progress.push_back(f); });
  files.songOpened();
  EXPECT_EQ(progress, std::vector<double>{0.0});
  // Only the work half runs here, not the completion. The timer then picks up how far it got
  // within 50 ms and reports 1.0, although the show is not in the grid yet.
  background.jobs[0].first();  // read off the UI thread
  scheduler.advanceBy(50);
  EXPECT_EQ(progress.back(), 1.0);
  background.jobs[0].second();
  // -1.0 tells the listener that loading is over and the display can go.
  EXPECT_EQ(progress.back(), -1.0);
  scheduler.advanceBy(500);
  EXPECT_EQ(progress.back(), -1.0);  // the progress timer is gone
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both large texts on a failure.
  EXPECT_TRUE(files.fountainText() == saved);
}

}  // namespace
}  // namespace tival
