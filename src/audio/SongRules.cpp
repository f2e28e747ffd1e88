/*
 * Stateless rules on a song's name, size and length, each a plain function of its arguments. The
 * waveform widths build on each other: the surface width is the display width with a cap.
 */
#include "audio/SongRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tival {

bool shouldDecode(std::uint64_t fileBytes, double playerDurationSec) {
  // The negated comparison lets a NaN duration pass, so a song of unknown length is judged by its
  // size alone.
  return fileBytes <= LARGE_FILE_BYTES && !(playerDurationSec > LARGE_FILE_DURATION_SEC);
}

std::string fileNameOfPath(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string baseNameOf(std::string_view fileName) {
  const auto dot = fileName.find_last_of('.');
  // A dot in first place does not start an extension: ".mp3" stays whole instead of becoming an
  // empty name.
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
  return std::string(fileName.substr(0, dot));
}

bool isFireworksSong(std::string_view fileName) {
  return fileName.size() >= 3 && std::toupper(static_cast<unsigned char>(fileName[0])) == 'F' &&
         std::toupper(static_cast<unsigned char>(fileName[1])) == 'W' && fileName[2] == '-';
}

bool hasAudioExtension(std::string_view fileName) {
  const auto dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(fileName.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "mp3" || ext == "wav" || ext == "ogg" || ext == "m4a" || ext == "aac" || ext == "flac";
}

int waveformDisplayWidth(double durationSec) {
  if (!std::isfinite(durationSec) || durationSec <= 0) return 0;
  return static_cast<int>(std::lround(durationSec * 200.0));
}

// At 200 pixels per second the cap is reached at 160 s (32000 pixels); a 300 s song is shown 60000
// wide from a 32000 wide surface.
int waveformSurfaceWidth(double durationSec) {
  return std::min(waveformDisplayWidth(durationSec), MAX_WAVE_W);
}

}  // namespace tival
