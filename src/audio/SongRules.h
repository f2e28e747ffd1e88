#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tival {

// Files larger than this are not decoded (50 MiB).
inline constexpr std::uint64_t LARGE_FILE_BYTES = 52428800ull;
// Songs are read whole into memory; this is far above any song (an hour of
// 24-bit 48 kHz stereo audio is about 1 GiB) and keeps a device or an endless
// file from being read without bound.
inline constexpr std::uint64_t MAX_SONG_FILE_BYTES = 2ull * 1024 * 1024 * 1024;
// Songs longer than this are not decoded.
inline constexpr double LARGE_FILE_DURATION_SEC = 480.0;
// Widest waveform surface; longer songs are drawn compressed and stretched.
inline constexpr int MAX_WAVE_W = 32000;
inline constexpr int WAVEFORM_SURFACE_H = 50;
inline constexpr double METADATA_WAIT_SEC = 3.0;
inline constexpr double PLAY_READY_WAIT_SEC = 1.0;
inline constexpr double PREVIEW_LENGTH_SEC = 2.0;

// Whether a song of this size and (player-reported) duration is decoded.
bool shouldDecode(std::uint64_t fileBytes, double playerDurationSec);

// The last component of a path split on '/' or '\'.
std::string fileNameOfPath(std::string_view path);
// The file name without its last extension ("Show.v2.mp3" → "Show.v2").
std::string baseNameOf(std::string_view fileName);
// A song whose name starts with "FW-" (any case) is a fireworks track.
bool isFireworksSong(std::string_view fileName);
// mp3, wav, ogg, m4a, aac, flac in any case.
bool hasAudioExtension(std::string_view fileName);

// Width of the waveform surface in pixels, and the width it is shown at.
int waveformSurfaceWidth(double durationSec);
int waveformDisplayWidth(double durationSec);

}  // namespace tival
