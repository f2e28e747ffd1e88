/*
 * Lists a song's beats or timed lyric lines on the command line. The arguments are checked as a
 * whole before a file is opened; then the song, and for the lyrics method the lyrics file, is
 * read, the song is decoded, and one method produces the list. Results go to `out` and errors to
 * `err`, so the list can be piped. Each failed step returns at once, before a result line has been
 * written.
 */
#include "cli/BeatsCommand.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "audio/BeatDetection.h"
#include "audio/SongRules.h"
#include "platform/FfmpegDecoder.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

// The defaults here are what a bare `beats SONG` runs with.
struct Options {
  std::string song;
  BeatMethod method = BeatMethod::Energy;
  BeatBand band = BeatBand::Overall;
  int sensitivity = 6;
  std::optional<std::string> lyrics;
};

// The whole text must be one number: "6" gives 6, while "6.5" stops at the dot and is refused.
// Values too large for a long come back from strtol as its limits and fail the range test.
std::optional<int> parseSensitivity(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > 10) return std::nullopt;
  return static_cast<int>(v);
}

bool parseOptions(const std::vector<std::string>& args, Options& opt, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--method" || a == "--band" || a == "--sensitivity" || a == "--lyrics") {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // The next argument is taken as the value whatever it looks like, even with a leading dash.
      // An option given twice keeps its last value.
      const std::string& v = args[++i];
      if (a == "--method") {
        const auto m = beatMethodFromName(v);
        if (!m) {
          error = "--method must be energy, vocal or lyrics, not \"" + v + "\"";
          return false;
        }
        opt.method = *m;
      } else if (a == "--band") {
        const auto b = beatBandFromName(v);
        if (!b) {
          error = "--band must be overall, bass, mid or treble, not \"" + v + "\"";
          return false;
        }
        opt.band = *b;
      } else if (a == "--sensitivity") {
        const auto s = parseSensitivity(v);
        if (!s) {
          error = "--sensitivity must be a whole number from 1 to 10, not \"" + v + "\"";
          return false;
        }
        opt.sensitivity = *s;
      } else {
        opt.lyrics = v;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return false;
    } else if (opt.song.empty()) {
      opt.song = a;
    } else {
      error = "more than one song given";
      return false;
    }
  }
  if (opt.song.empty()) {
    error = "no song given";
    return false;
  }
  // Checked after the loop so that --lyrics may come before or after --method.
  if (opt.method == BeatMethod::Lyrics && !opt.lyrics) {
    error = "the lyrics method needs --lyrics FILE";
    return false;
  }
  return true;
}

std::string seconds(double t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", t);
  return buf;
}

}  // namespace

int runBeats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options opt;
  std::string error;
  if (!parseOptions(args, opt, error)) {
    err << "beats: " << error << "\n";
    return 2;
  }

  // The editor decodes songs up to 50 MiB only; the same limit holds here.
  std::string bytes, why;
  if (!readWholeFile(opt.song, LARGE_FILE_BYTES, bytes, &why)) {
    err << "beats: cannot read " << opt.song << ": " << why << "\n";
    return 1;
  }
  std::string lyricsText;
  // Read before decoding, so a bad lyrics path fails without that work.
  if (opt.method == BeatMethod::Lyrics && !readWholeFile(*opt.lyrics, MAX_TEXT_FILE_BYTES, lyricsText, &why)) {
    err << "beats: cannot read " << *opt.lyrics << ": " << why << "\n";
    return 1;
  }
  DecodeResult decoded = FfmpegDecoder::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // The decoder was given its own copy of the bytes; this one is released before the analysis.
  bytes.clear();
  bytes.shrink_to_fit();
  // Rules out an empty channel list, which front() below must not meet.
  if (!decoded.samples || decoded.samples->channels.empty() || decoded.samples->sampleRate <= 0) {
    err << "beats: cannot decode " << opt.song << (decoded.error.empty() ? "" : ": " + decoded.error) << "\n";
    return 1;
  }
  // Both references point into `decoded`, which has to outlive them.
  const SampleBuffer& song = *decoded.samples;
  const std::vector<float>& channel0 = song.channels.front();

  // The lyrics method takes its times from the text alone, yet it is reached only when the song
  // could be decoded.
  if (opt.method == BeatMethod::Lyrics) {
    const std::vector<LyricLine> lines = parseLyricsFile(lyricsText);
    if (lines.empty()) {
      err << "beats: No valid timestamps found in lyrics file.\n";
      return 1;
    }
    for (const LyricLine& line : lines) out << seconds(line.time) << "\t" << line.text << "\n";
    out << "LYRICS " << lines.size() << "\n";
    return 0;
  }

  // The vocal method has no sensitivity setting (the dialog's fixed 6 does not
  // enter it), so --sensitivity only changes the energy method.
  const std::vector<double> times =
      opt.method == BeatMethod::Vocal
          ? detectVocalChanges(channel0, song.sampleRate)
          : detectBeatsEnergyBands(channel0, song.sampleRate, opt.band, opt.sensitivity);
  // An empty list ends here, so the BPM line is worked out from at least one time.
  if (times.empty()) {
    err << "beats: Could not detect any beats in the song.\n";
    return 1;
  }
  for (double t : times) out << seconds(t) << "\n";
  out << "BPM " << beatsPerMinute(times) << "\n";
  return 0;
}

}  // namespace tival
