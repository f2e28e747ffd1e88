/*
 * Works out the file path of a recording and how a view of a given size fits into the recording
 * picture; neither function keeps state.
 */
#include "video/VideoCapture.h"

#include <algorithm>

#include "document/HostFS.h"

namespace tival {

std::string recordingPathFor(const std::optional<std::string>& songPath, const std::string& songFileName) {
  std::string base = HostFS::getBasename(songFileName);
  if (base.empty()) base = "recording";
  const std::string name = base + "-recording.webm";
  if (!songPath) return name;
  const std::size_t slash = songPath->rfind('/');
  if (slash == std::string::npos) return name;
  return songPath->substr(0, slash) + "/" + name;
}

RecordingPlacement recordingPlacement(double w, double h) {
  RecordingPlacement p;
  // An empty view keeps the default placement, which avoids dividing by zero.
  if (w <= 0 || h <= 0) return p;
  p.scale = std::min(RECORD_WIDTH / w, RECORD_HEIGHT / h);
  // Centres the view: 960 × 1080 keeps scale 1 and gets x = 480, y = 0.
  p.x = (RECORD_WIDTH - w * p.scale) / 2;
  p.y = (RECORD_HEIGHT - h * p.scale) / 2;
  return p;
}

}  // namespace tival
