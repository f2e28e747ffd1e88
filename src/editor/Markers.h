#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/BeatDetection.h"
#include "document/Marker.h"

namespace tival {

class Editor;
class SettingsStore;

inline constexpr const char* MARKER_DEFAULT_COLOR_KEY = "markerDefaultColor";
inline constexpr const char* NO_DECODED_SAMPLES_MESSAGE =
    "Beat detection requires full audio decoding, which is disabled for files over 50 MB.";
inline constexpr const char* SELECT_LYRICS_FILE_MESSAGE = "Please select a lyrics file.";
inline constexpr const char* NO_LYRIC_STAMPS_MESSAGE = "No valid timestamps found in lyrics file.";
inline constexpr const char* NO_BEATS_MESSAGE = "Could not detect any beats in the song.";
inline constexpr const char* BEAT_MARKERS_CLEARED_MESSAGE = "All beat markers cleared.";

// The markers of the song's time line: hand-placed cue points (green,
// yellow, red), detected beats (orange) and lyric lines (lrc). Creating,
// dragging, deleting, hiding, the default colour of new markers and the
// detection runs that place beats and lyric lines. Markers are part of the
// show: every change moves its revision on (they are saved with the
// fountain file), but they are not undo steps; lyric notes written by a
// detection run are one edit of the notes row.
class Markers {
 public:
  static constexpr double OFFSET_PX = 140;   // time 0 in the bands' content
  static constexpr double PX_PER_SEC = 200;

  // A marker being dragged: its drawn position follows the pointer and
  // the band's scroll since the press.
  struct Drag {
    int index = -1;
    double startPointerX = 0, startScrollX = 0, startPos = 0;
    double pos = 0;  // content position, 140 px at time 0
    bool moved = false;
  };

  // The decoded song and the analysis threads come from the editor.
  Markers(Editor& editor, SettingsStore& settings);

  const std::vector<Marker>& markers() const;
  // Called after every change of the markers, their visibility or a drag.
  std::function<void()> changed;
  // Called with the running detection's fraction done, and with nothing
  // when it ends.
  std::function<void(std::optional<double> fraction, const std::string& label)> progress;

  // "green", "yellow" or "red" (stored; green when unset or unknown).
  std::string defaultColor() const;
  // Green → yellow → red → green, stored.
  void cycleDefaultColor();

  void createAt(double t);
  void remove(int index);

  // The time under a pointer over a band whose left edge is `bandLeft`.
  static double timeFromBand(double pointerX, double bandLeft, double scrollX);
  // The latest marker before t (direction −1) or the earliest after it (+1),
  // over every marker, hidden or not.
  std::optional<double> nearestPrevNext(double t, int direction) const;
  // Every marker's time, in list order (the transport's jumps).
  std::vector<double> times() const;
  // The marker's position in the bands' content (140 px at time 0), the
  // dragged one where the pointer holds it.
  double positionOf(int index) const;
  // The topmost marker whose 4 px line (with a pixel of slack either side)
  // covers the content position, among the shown ones.
  std::optional<int> markerAt(double contentPos) const;
  static std::string tooltip(const Marker& marker);
  static std::optional<std::uint32_t> colourOf(const std::string& type);

  // Dragging: the marker stays within 0..the song's duration; the release
  // sets its time (true when it moved, so the release is not a click).
  void beginDrag(int index, double pointerX, double scrollX);
  void dragTo(double pointerX, double scrollX);
  bool endDrag();
  const std::optional<Drag>& drag() const { return drag_; }

  // Shift+B: hides every orange and lyric marker when the first of them is
  // shown, shows them all otherwise.
  void toggleDetectedMarkers();
  // View → Beat Markers: every marker drawn or none (they still count for
  // the previous and next marker).
  void setAllShown(bool shown);
  bool allShown() const { return allShown_; }

  // "Clear Markers": every orange and lyric marker goes.
  void clearDetected();

  // One detection run: the earlier markers of its family go, the method's
  // times become markers, a lyrics file's lines also become notes (one
  // edit), and a message reports the outcome. Runs in the background; a
  // run asked for while one is running is ignored (false).
  bool detectBPMAndPlaceBeats(BeatMethod method = BeatMethod::Energy, BeatBand band = BeatBand::Overall,
                              int sensitivity = 6, const std::optional<std::string>& lyricsText = std::nullopt);
  bool isDetecting() const { return detecting_; }
  bool hasDecodedSamples() const;
  // B and the Audio dropdown: the dialog (`openDialog`), or without decoded
  // samples the message that detection needs them.
  void showBeatDetectionDialog();
  std::function<void()> openDialog;
  void alert(const std::string& message);

 private:
  void touched();
  void removeIf(const std::function<bool(const Marker&)>& drop);
  void placeBeats(const std::vector<double>& times);
  void placeLyrics(const std::vector<LyricLine>& lines);

  Editor& editor_;
  SettingsStore& settings_;
  std::optional<Drag> drag_;
  bool allShown_ = true;
  bool detecting_ = false;
};

}  // namespace tival
