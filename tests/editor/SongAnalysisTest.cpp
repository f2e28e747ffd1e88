// The song analyses as the editor runs them: markers from beat detection
// and lyrics files, BPM To Tempo and the vocal interpretation of Speed cells.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "document/CellOps.h"
#include "editor/History.h"
#include "editor/Markers.h"
#include "editor/SweepControls.h"
#include "ports/SettingsStore.h"
#include "support/EditorHarness.h"

namespace tival {
namespace {

// A mono song of `seconds` with 10 ms clicks at `clicks` (seconds).
std::shared_ptr<SampleBuffer> clickSong(double seconds, const std::vector<double>& clicks, int rate = 44100) {
  auto song = std::make_shared<SampleBuffer>();
  song->sampleRate = rate;
  song->channels.assign(1, std::vector<float>(static_cast<std::size_t>(seconds * rate), 0.0f));
  for (double t : clicks) {
    const auto at = static_cast<std::size_t>(std::llround(t * rate));
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 100) && at + i < song->length(); ++i)
      song->channels[0][at + i] = (i % 2 ? -0.9f : 0.9f);
  }
  return song;
}

struct Fixture : EditorHarness {
  MemorySettingsStore settings;
  Markers markers{editor, settings};
  std::shared_ptr<SampleBuffer> song;
  double songTime = 0;

  explicit Fixture(double seconds = 120) : EditorHarness(seconds) {
    AnalysisServices a;
    a.song = [this] { return std::shared_ptr<const SampleBuffer>(song); };
    a.songTime = [this] { return songTime; };
    editor.setAnalysis(a);  // no background: runs inline
  }
  std::vector<std::string> types() const {
    std::vector<std::string> out;
    for (const Marker& m : state.markers) out.push_back(m.type);
    return out;
  }
  std::size_t count(const std::string& type) const {
    std::size_t n = 0;
    for (const Marker& m : state.markers) n += m.type == type;
    return n;
  }
};

TEST(Markers, NewMarkersTakeTheDefaultColourAndShiftClickCyclesOnlyTheDefault) {
  Fixture f;
  f.markers.createAt(1.0);
  EXPECT_EQ(f.markers.defaultColor(), "green");
  f.markers.cycleDefaultColor();  // green → yellow
  f.markers.createAt(2.0);
  f.markers.cycleDefaultColor();  // yellow → red
  EXPECT_EQ(f.settings.get(MARKER_DEFAULT_COLOR_KEY), "red");
  // Shift+click on the yellow marker while red is the default: green, marker stays yellow.
  f.markers.cycleDefaultColor();
  EXPECT_EQ(f.markers.defaultColor(), "green");
  EXPECT_EQ(f.types(), (std::vector<std::string>{"green", "yellow"}));
  f.settings.set(MARKER_DEFAULT_COLOR_KEY, "purple");  // a stored value that is not one of the three
  EXPECT_EQ(f.markers.defaultColor(), "green");
  // Markers are saved with the show.
  EXPECT_TRUE(f.state.hasUnsavedChanges());
  f.markers.createAt(-3);  // drawn at 0, keeps its value
  EXPECT_EQ(f.state.markers.back().time, -3);
  EXPECT_EQ(f.markers.positionOf(2), Markers::OFFSET_PX);
}

TEST(Markers, TooltipsTimesUnderThePointerAndNeighbours) {
  EXPECT_EQ(Markers::tooltip(Marker{63.5, "green"}), "Marker @ 1:03.5");
  EXPECT_EQ(Markers::tooltip(Marker{2.04, "orange", 120}), "Beat @ 0:02.0 (120 BPM)");
  EXPECT_EQ(Markers::tooltip(Marker{63.5, "lrc", 0, "Hello world"}), "Lyric @ 1:03.5: Hello world");
  struct Case { double pointerX, bandLeft, scroll, time; };
  for (const Case& c : {Case{340, 0, 0, 1.0}, Case{350, 10, 200, 2.0}, Case{100, 0, 0, 0.0}, Case{140, 0, 30, 0.15}})
    EXPECT_DOUBLE_EQ(Markers::timeFromBand(c.pointerX, c.bandLeft, c.scroll), c.time) << c.pointerX;

  Fixture f;
  EXPECT_FALSE(f.markers.nearestPrevNext(5, -1));
  for (double t : {4.0, 1.0, 7.0}) f.markers.createAt(t);
  f.state.markers[2].type = "orange";
  f.state.markers[2].shown = false;  // hidden markers still count
  EXPECT_EQ(f.markers.nearestPrevNext(4.0, -1), 1.0);
  EXPECT_EQ(f.markers.nearestPrevNext(4.0, +1), 7.0);
  EXPECT_EQ(f.markers.nearestPrevNext(4.0 + 1e-7, +1), 7.0);  // within 10^-6 of t is not "after"
  EXPECT_FALSE(f.markers.nearestPrevNext(7.0, +1));
}

TEST(Markers, DragFollowsPointerAndScrollStaysInTheSongAndAPlainPressIsAClick) {
  Fixture f(240);  // a 4-minute song
  f.markers.createAt(10);
  // Pointer 100 px right and the band scrolled 50 px further: 150 px = 0.75 s.
  f.markers.beginDrag(0, 500, 1000);
  f.markers.dragTo(600, 1050);
  EXPECT_DOUBLE_EQ(f.markers.positionOf(0), 140 + 2000 + 150);
  EXPECT_TRUE(f.markers.endDrag());
  EXPECT_DOUBLE_EQ(f.state.markers[0].time, 10.75);
  // Far past the end: 4:00 exactly; far before the start: 0.
  f.markers.beginDrag(0, 0, 0);
  f.markers.dragTo(1e6, 0);
  f.markers.endDrag();
  EXPECT_DOUBLE_EQ(f.state.markers[0].time, 240);
  f.markers.beginDrag(0, 0, 0);
  f.markers.dragTo(-1e6, 0);
  f.markers.endDrag();
  EXPECT_DOUBLE_EQ(f.state.markers[0].time, 0);
  // A press and release without moving changes nothing: it is a click.
  f.markers.beginDrag(0, 10, 0);
  EXPECT_FALSE(f.markers.endDrag());
  EXPECT_DOUBLE_EQ(f.state.markers[0].time, 0);
  EXPECT_EQ(f.markers.markerAt(140), 0);
  EXPECT_FALSE(f.markers.markerAt(160));
  f.markers.remove(0);
  EXPECT_TRUE(f.state.markers.empty());
}

TEST(Markers, ShiftBTogglesDetectedAndLyricMarkersOnly) {
  Fixture f;
  f.markers.toggleDetectedMarkers();  // none: nothing happens
  f.markers.createAt(1);
  f.state.markers.push_back(Marker{2, "orange"});
  f.state.markers.push_back(Marker{3, "lrc"});
  f.markers.toggleDetectedMarkers();
  EXPECT_TRUE(f.state.markers[0].shown);
  EXPECT_FALSE(f.state.markers[1].shown);
  EXPECT_FALSE(f.state.markers[2].shown);
  EXPECT_FALSE(f.markers.markerAt(140 + 400));  // hidden: not under the pointer
  f.state.markers[2].shown = true;              // the first decides: all shown again
  f.markers.toggleDetectedMarkers();
  EXPECT_TRUE(f.state.markers[1].shown && f.state.markers[2].shown);
  f.markers.setAllShown(false);  // View → Beat Markers
  EXPECT_FALSE(f.markers.markerAt(140 + 200));
}

TEST(Markers, EnergyRunsReplaceOnlyTheirOwnMarkers) {
  Fixture f;
  f.song = clickSong(3, {0.5, 1.0, 1.5, 2.0, 2.5});
  f.markers.createAt(0.25);
  f.state.markers.push_back(Marker{9, "lrc", 0, "la"});
  f.markers.detectBPMAndPlaceBeats();
  EXPECT_EQ(f.dialogs.lastAlert(), "Placed 5 beat markers (estimated 120 BPM).");
  f.markers.detectBPMAndPlaceBeats();
  EXPECT_EQ(f.count("orange"), 5u);
  EXPECT_EQ(f.count("lrc"), 1u);
  EXPECT_EQ(f.count("green"), 1u);
  EXPECT_EQ(Markers::tooltip(f.state.markers.back()), "Beat @ 0:02.5 (120 BPM)");

  f.song = clickSong(3, {1.5});  // one beat: 0 BPM
  f.markers.detectBPMAndPlaceBeats();
  EXPECT_EQ(f.dialogs.lastAlert(), "Placed 1 beat markers (estimated 0 BPM).");
  f.song = clickSong(3, {});
  f.markers.detectBPMAndPlaceBeats();
  EXPECT_EQ(f.dialogs.lastAlert(), NO_BEATS_MESSAGE);
  EXPECT_EQ(f.count("orange"), 0u);  // the earlier run's markers went first
  f.song.reset();
  f.markers.detectBPMAndPlaceBeats();
  EXPECT_EQ(f.dialogs.lastAlert(), NO_DECODED_SAMPLES_MESSAGE);
  f.markers.showBeatDetectionDialog();
  EXPECT_EQ(f.dialogs.alerts.size(), 6u);  // the same message again, no dialog
}

TEST(Markers, LyricsFileBecomesMarkersAndOneUndoableEditOfTheNotes) {
  Fixture f;
  f.song = clickSong(1, {});
  const std::string longLine(45, 'a');
  f.markers.detectBPMAndPlaceBeats(BeatMethod::Lyrics, BeatBand::Overall, 6,
                                   "[01:02.50]Hello world\r\n[00:10.00]" + longLine + "\n[00:20.00]   \n");
  EXPECT_EQ(f.dialogs.lastAlert(), "Placed 2 lyric markers from file.");
  ASSERT_EQ(f.state.markers.size(), 2u);
  EXPECT_DOUBLE_EQ(f.state.markers[1].time, 63.5);
  EXPECT_EQ(Markers::tooltip(f.state.markers[1]), "Lyric @ 1:03.5: Hello world");
  EXPECT_EQ(noteText(f.state.gridEls, 635), "Hello world");
  EXPECT_EQ(f.state.gridEls.tooltip(rows::WATER_HEADER, 110), std::string(30, 'a') + "\n" + std::string(15, 'a'));
  ASSERT_EQ(f.editor.history().entries().size(), 1u);
  f.editor.undo();
  EXPECT_EQ(noteText(f.state.gridEls, 635), "");
  EXPECT_EQ(f.count("lrc"), 2u);  // the markers are not part of the undo

  f.markers.detectBPMAndPlaceBeats(BeatMethod::Lyrics, BeatBand::Overall, 6, std::string("no stamps\n\x01\xff"));
  EXPECT_EQ(f.dialogs.lastAlert(), NO_LYRIC_STAMPS_MESSAGE);
  EXPECT_EQ(f.count("lrc"), 0u);
  f.markers.clearDetected();
  EXPECT_EQ(f.dialogs.lastAlert(), BEAT_MARKERS_CLEARED_MESSAGE);
}

// A song with clicks every 0.5 s at 44 kHz: the envelope's hop (220 samples)
// divides the spacing, so the beat measures 120 BPM exactly.
struct SweepFixture : Fixture {
  SweepControls& sweeps = editor.sweeps();
  SweepFixture() : Fixture(60) {
    std::vector<double> clicks;
    for (double t = 0.25; t < 30; t += 0.5) clicks.push_back(t);
    song = clickSong(30, clicks, 44000);
  }
  std::string speed(int col) const { return std::string(1, state.gridEls.at(rows::SPEED, col).sweep); }
};

TEST(SweepTempo, BpmToTempoSetsTheMeasuredTempoWithItsTooltip) {
  SweepFixture f;
  f.songTime = 5;
  f.sweeps.openFor(rows::SPEED, 40);
  ASSERT_TRUE(f.sweeps.choose(8));  // "BPM To Tempo"
  EXPECT_EQ(f.speed(40), "4");
  EXPECT_EQ(f.state.gridEls.tooltip(rows::SPEED, 40), "Moderato (120 BPM)");
  EXPECT_EQ(f.editor.history().entries().back().description, "Sweep Speed \xE2\x80\xA2 Moderato (120 BPM)");

  struct Case { double bpm; char value; };
  for (const Case& c : {Case{0, '0'}, Case{60, '1'}, Case{76, '2'}, Case{108, '3'}, Case{120, '4'}, Case{121, '6'},
                        Case{168, '6'}, Case{169, '7'}})
    EXPECT_EQ(tempoForBpm(c.bpm), c.value) << c.bpm;

  f.songTime = 28.5;  // 2 s would pass the end of the 30 s song
  f.state.durationSec = 30;
  f.sweeps.bpmToTempo(41);
  EXPECT_EQ(f.dialogs.lastAlert(), BPM_TOO_LATE_MESSAGE);
  f.songTime = 5;
  f.song.reset();
  f.sweeps.bpmToTempo(41);
  EXPECT_EQ(f.dialogs.lastAlert(), BPM_FAILED_MESSAGE);
}

TEST(SweepTempo, AStretchOfSpeedCellsOpensTheInterpretationListAndWritesOneEdit) {
  SweepFixture f;
  f.song = clickSong(30, {});  // silence: every column Stop, only the first written
  f.state.selection = Selection{true, {rows::SPEED, 20}, {rows::SPEED, 49}};
  f.sweeps.openFor(rows::SPEED, 49);
  ASSERT_TRUE(f.sweeps.openMenu());
  EXPECT_EQ(f.sweeps.openMenu()->header, "Interpret 30 columns");
  ASSERT_EQ(f.sweeps.openMenu()->items.size(), 3u);
  EXPECT_EQ(f.sweeps.openMenu()->items[1].subLabel, "Match vocal volume dynamics");
  const std::size_t entries = f.editor.history().entries().size();
  f.host.rendered.clear();
  ASSERT_TRUE(f.sweeps.choose(1));  // RMS Energy
  EXPECT_EQ(f.speed(20), "0");
  EXPECT_EQ(f.state.gridEls.tooltip(rows::SPEED, 20), "Stop");
  for (int c = 21; c <= 49; ++c) EXPECT_EQ(f.state.gridEls.at(rows::SPEED, c).sweep, 0) << c;
  EXPECT_EQ(f.editor.history().entries().size(), entries + 1);
  EXPECT_EQ(f.host.rendered.size(), 1u);  // one preview for the whole edit
  EXPECT_EQ(f.dialogs.lastAlert(),
            "RMS energy interpretation complete!\nAnalyzed 30 columns and set speeds based on vocal volume dynamics.");

  f.sweeps.interpret(400, 410, Interpretation::Pitch);  // 40 s: past the 30 s song
  EXPECT_EQ(f.dialogs.lastAlert(), BEYOND_AUDIO_MESSAGE);
  f.song.reset();
  f.sweeps.interpret(20, 30, Interpretation::Pitch);
  EXPECT_EQ(f.dialogs.lastAlert(), NO_AUDIO_MESSAGE);
}

}  // namespace
}  // namespace tival
