#pragma once
#include <string>

namespace tival {

// A marker on the song's time line: a time in seconds and its kind
// ("green", "yellow", "red", "orange" or "lrc").
struct Marker {
  double time = 0;
  std::string type = "green";
  bool operator==(const Marker&) const = default;
};

bool isMarkerType(const std::string& type);

}  // namespace tival
