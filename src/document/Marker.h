#pragma once
#include <string>
#include <utility>

namespace tival {

// A marker on the song's time line: a time in seconds and its kind
// ("green", "yellow", "red", "orange" or "lrc"). A detected beat keeps the
// run's BPM and a lyric line its text, for the tooltip; the fountain file
// keeps only the time and the kind.
struct Marker {
  Marker(double time = 0, std::string type = "green", int bpm = 0, std::string lyric = {}, bool shown = true)
      : time(time), type(std::move(type)), bpm(bpm), lyric(std::move(lyric)), shown(shown) {}
  double time = 0;
  std::string type = "green";
  int bpm = 0;
  std::string lyric;
  bool shown = true;  // Shift+B hides the detected and lyric markers
  bool operator==(const Marker&) const = default;
};

bool isMarkerType(const std::string& type);

}  // namespace tival
