/*
 * Keeps the song's markers in the editor state's list and runs the analysis that adds detected
 * ones. Changes to the list end in touched(), which raises the revision before calling `changed`;
 * drag motion and visibility changes call `changed` alone. Markers are addressed by list index, so
 * removals also end a drag in progress. A detection run clears its own family of markers, fills a
 * shared result in the background, and its completion step places the markers and reports the
 * outcome.
 */
#include "editor/Markers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "audio/Transport.h"
#include "document/CellOps.h"
#include "document/RowCatalogue.h"
#include "document/TimeFormat.h"
#include "editor/Editor.h"
#include "ports/Dialogs.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

// The values accepted from the settings. cycleDefaultColor() spells out the same three in its own
// order and colourOf() maps them to RGB, so a new colour has to be added in all three places.
constexpr const char* DEFAULT_COLOURS[] = {"green", "yellow", "red"};

bool isDetected(const Marker& m) { return m.type == "orange" || m.type == "lrc"; }

// What one background run hands back to the UI thread.
struct RunResult {
  // Beat methods fill `times` and the lyrics method fills `lines`; a set `error` takes precedence
  // over both.
  std::vector<double> times;
  std::vector<LyricLine> lines;
  std::optional<std::string> error;
};

}  // namespace

Markers::Markers(Editor& editor, SettingsStore& settings) : editor_(editor), settings_(settings) {}

const std::vector<Marker>& Markers::markers() const { return editor_.state().markers; }

std::string Markers::defaultColor() const {
  const std::string stored = settings_.get(MARKER_DEFAULT_COLOR_KEY).value_or("green");
  for (const char* c : DEFAULT_COLOURS)
    if (stored == c) return stored;
  return "green";
}

// Starts from the checked colour, so an unknown stored value counts as green and the next one is
// yellow.
void Markers::cycleDefaultColor() {
  const std::string now = defaultColor();
  const std::string next = now == "green" ? "yellow" : now == "yellow" ? "red" : "green";
  settings_.set(MARKER_DEFAULT_COLOR_KEY, next);
}

void Markers::touched() {
  ++editor_.state().revision;
  if (changed) changed();
}

// New markers go to the end of the list, which is therefore not sorted by time; the end of the
// list is also the top of the drawing order. NaN and infinite times are refused.
void Markers::createAt(double t) {
  if (!std::isfinite(t)) return;
  Marker m;
  m.time = t;
  m.type = defaultColor();
  editor_.state().markers.push_back(std::move(m));
  touched();
}

void Markers::remove(int index) {
  auto& list = editor_.state().markers;
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  // Erasing shifts the later indices down, so the drag's stored index could name a different
  // marker. The drag ends without applying its position.
  if (drag_) drag_.reset();
  list.erase(list.begin() + index);
  touched();
}

// Inverse of positionOf(): pointer 540, band left 100 and scroll 0 give (540 - 100 - 140) / 200 =
// 1.5 s. Anything left of time 0 gives 0.
double Markers::timeFromBand(double pointerX, double bandLeft, double scrollX) {
  return std::max(0.0, (pointerX - bandLeft + scrollX - OFFSET_PX) / PX_PER_SEC);
}

std::optional<double> Markers::nearestPrevNext(double t, int direction) const {
  return nearestMarkerTime(times(), t, direction);
}

std::vector<double> Markers::times() const {
  std::vector<double> out;
  out.reserve(markers().size());
  for (const Marker& m : markers()) out.push_back(m.time);
  return out;
}

// The index must be valid, as it is not checked here. A marker at 1.5 s sits at 140 + 300 = 440
// px.
double Markers::positionOf(int index) const {
  if (drag_ && drag_->index == index) return drag_->pos;
  return OFFSET_PX + PX_PER_SEC * std::max(0.0, markers()[static_cast<std::size_t>(index)].time);
}

std::optional<int> Markers::markerAt(double contentPos) const {
  if (!allShown_) return std::nullopt;
  const auto& list = markers();
  // Later markers are drawn over earlier ones.
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    if (!list[static_cast<std::size_t>(i)].shown) continue;
    // The 4 px line is centred on the position: a marker at 440 px is drawn from 438 to 442 and is
    // hit from 437 to 443.
    const double left = positionOf(i) - 2;
    if (contentPos >= left - 1 && contentPos <= left + 4 + 1) return i;
  }
  return std::nullopt;
}

std::string Markers::tooltip(const Marker& m) {
  if (m.type == "orange") return "Beat @ " + fmt(m.time) + " (" + std::to_string(m.bpm) + " BPM)";
  if (m.type == "lrc") return "Lyric @ " + fmt(m.time) + ": " + m.lyric;
  return "Marker @ " + fmt(m.time);
}

std::optional<std::uint32_t> Markers::colourOf(const std::string& type) {
  if (type == "green" || type == "lrc") return 0x29F27A;
  if (type == "yellow") return 0xFFD700;
  if (type == "red") return 0xFF3B3B;
  if (type == "orange") return 0xFF8C00;
  return std::nullopt;
}

void Markers::beginDrag(int index, double pointerX, double scrollX) {
  if (index < 0 || index >= static_cast<int>(markers().size())) return;
  // An earlier drag is dropped first, so positionOf() answers from the marker's stored time and
  // not from the old drag position.
  drag_.reset();
  const double pos = positionOf(index);
  drag_ = Drag{index, pointerX, scrollX, pos, pos, false};
}

// Only the drag's position changes here; the marker's time is written by endDrag(). Scroll counts
// like pointer motion: from 440 px, a pointer move of 30 and a scroll of 20 give 490 px, which
// becomes 1.75 s on release.
void Markers::dragTo(double pointerX, double scrollX) {
  if (!drag_) return;
  const double duration = std::max(0.0, editor_.state().durationSec);
  const double raw = drag_->startPos + (pointerX - drag_->startPointerX) + (scrollX - drag_->startScrollX);
  const double pos = std::clamp(raw, OFFSET_PX, OFFSET_PX + PX_PER_SEC * duration);
  // Once set, `moved` stays set, so dragging away and back to the start still counts as a move.
  if (pos != drag_->pos) drag_->moved = true;
  drag_->pos = pos;
  if (changed) changed();
}

bool Markers::endDrag() {
  if (!drag_) return false;
  const Drag d = *drag_;
  // The drag is cleared before any callback runs, so a redraw takes positions from the list again.
  drag_.reset();
  auto& list = editor_.state().markers;
  if (!d.moved || d.index >= static_cast<int>(list.size())) {
    if (changed) changed();
    return false;
  }
  list[static_cast<std::size_t>(d.index)].time = std::max(0.0, (d.pos - OFFSET_PX) / PX_PER_SEC);
  touched();
  return true;
}

void Markers::toggleDetectedMarkers() {
  auto& list = editor_.state().markers;
  auto first = std::find_if(list.begin(), list.end(), isDetected);
  if (first == list.end()) return;
  // The first detected marker decides for all of them, so a mixed set becomes uniform after one
  // call.
  const bool show = !first->shown;
  for (Marker& m : list)
    if (isDetected(m)) m.shown = show;
  if (changed) changed();
}

void Markers::setAllShown(bool shown) {
  allShown_ = shown;
  if (changed) changed();
}

void Markers::removeIf(const std::function<bool(const Marker&)>& drop) {
  auto& list = editor_.state().markers;
  const auto before = list.size();
  drag_.reset();
  std::erase_if(list, drop);
  // The revision moves on only when something was really removed.
  if (list.size() != before) touched();
}

void Markers::clearDetected() {
  removeIf(isDetected);
  alert(BEAT_MARKERS_CLEARED_MESSAGE);
}

void Markers::alert(const std::string& message) { editor_.dialogs().customAlert(message); }

void Markers::showBeatDetectionDialog() {
  if (!hasDecodedSamples()) alert(NO_DECODED_SAMPLES_MESSAGE);
  else if (openDialog) openDialog();
}

bool Markers::hasDecodedSamples() const { return editor_.analysis().decodedSong() != nullptr; }

// False means only that another run is active. Without decoded samples the message is shown and
// the result is true, with the existing markers left alone; this holds for the lyrics method too.
bool Markers::detectBPMAndPlaceBeats(BeatMethod method, BeatBand band, int sensitivity,
                                     const std::optional<std::string>& lyricsText) {
  if (detecting_) return false;
  const AnalysisServices& services = editor_.analysis();
  const std::shared_ptr<const SampleBuffer> song = services.decodedSong();
  if (!song) {
    alert(NO_DECODED_SAMPLES_MESSAGE);
    return true;
  }
  // The earlier markers of the run's family go first.
  removeIf([method](const Marker& m) { return m.type == (method == BeatMethod::Lyrics ? "lrc" : "orange"); });

  detecting_ = true;
  auto result = std::make_shared<RunResult>();
  const std::string label = method == BeatMethod::Lyrics ? "Reading lyrics…" : "Detecting beats…";
  if (progress) progress(0.0, label);
  // The analysis reports whole percents to the UI thread.
  AnalysisProgress report;
  if (services.post && progress) {
    // The last percent is shared because the callable may be copied and an atomic cannot be. It
    // starts at -1 so that 0 % is reported; 0.421 and 0.429 both give 42, and the second posts
    // nothing.
    report = [this, post = services.post, label, last = std::make_shared<std::atomic<int>>(-1)](double f) {
      const int pct = static_cast<int>(std::clamp(f, 0.0, 1.0) * 100);
      if (last->exchange(pct) == pct) return;
      post([this, pct, label] {
        // A report still queued when the run ends finds `detecting_` false and is dropped, so it
        // cannot bring the progress display back.
        if (detecting_ && progress) progress(pct / 100.0, label);
      });
    };
  }
  // Holding `song` keeps the samples alive while the span views them. Only the first channel is
  // analysed, and there must be one, even for lyrics.
  auto work = [song, result, method, band, sensitivity, report, text = lyricsText.value_or(std::string())] {
    try {
      const std::span<const float> x(song->channels.front());
      switch (method) {
        case BeatMethod::Energy:
          result->times = detectBeatsEnergyBands(x, song->sampleRate, band, sensitivity, report);
          break;
        case BeatMethod::Vocal: result->times = detectVocalChanges(x, song->sampleRate, report); break;
        case BeatMethod::Lyrics: result->lines = parseLyricsFile(text); break;
      }
    } catch (const std::exception& e) {
      result->error = e.what();
    } catch (...) {
      result->error = "unknown error";
    }
  };
  auto then = [this, result, method] {
    // Cleared before the messages and the placing, so the run already counts as finished when
    // those call back into the editor.
    detecting_ = false;
    if (progress) progress(std::nullopt, {});
    if (result->error) {
      alert("Error detecting BPM: " + *result->error);
    } else if (method == BeatMethod::Lyrics) {
      if (result->lines.empty()) alert(NO_LYRIC_STAMPS_MESSAGE);
      else placeLyrics(result->lines);
    } else {
      if (result->times.empty()) alert(NO_BEATS_MESSAGE);
      else placeBeats(result->times);
    }
  };
  services.run(std::move(work), std::move(then));
  return true;
}

void Markers::placeBeats(const std::vector<double>& times) {
  // One tempo is estimated from the whole list and stored in each marker, where tooltip() reads
  // it.
  const int bpm = beatsPerMinute(times);
  auto& list = editor_.state().markers;
  list.reserve(list.size() + times.size());
  for (double t : times) list.push_back(Marker{t, "orange", bpm, {}, true});
  touched();
  alert("Placed " + std::to_string(times.size()) + " beat markers (estimated " + std::to_string(bpm) + " BPM).");
}

void Markers::placeLyrics(const std::vector<LyricLine>& lines) {
  State& state = editor_.state();
  state.markers.reserve(state.markers.size() + lines.size());
  for (const LyricLine& l : lines) state.markers.push_back(Marker{l.time, "lrc", 0, l.text, true});
  touched();
  // Each line also becomes the note of its column: one edit of the notes row.
  EditTransaction tx = editor_.begin(EditKind::LyricNotes, "Lyric Notes");
  for (const LyricLine& l : lines) {
    const int col = columnAtTime(l.time);
    // A line whose column lies outside the grid keeps its marker but gets no note.
    if (!state.gridEls.contains(rows::WATER_HEADER, col)) continue;
    tx.touch(rows::WATER_HEADER, col);
    setNote(state.gridEls, col, l.text);
  }
  tx.commit();  // its redraw stage redraws the note marks
  alert("Placed " + std::to_string(lines.size()) + " lyric markers from file.");
}

}  // namespace tival
