// `tival beats`: beat, vocal and lyrics detection without a window.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/BeatsCommand.h"
#include "support/WavWriter.h"

namespace tival {
namespace {

struct BeatsOutput {
  int status;
  std::string out;
  std::string err;
};

// Runs the command inside the test process with string streams, so status, output and errors can
// be checked without starting a program.
BeatsOutput beats(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runBeats(args, out, err);
  return {status, out.str(), err.str()};
}

// Makes input files in a temporary folder that is deleted with this object, so the paths it
// returns are good only while it lives.
class BeatsFiles {
 public:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps the bytes, line ends included, as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string writeWav(const std::string& name, const std::vector<std::uint8_t>& wav) {
    return write(name, std::string(wav.begin(), wav.end()));
  }
  // 3 s at 44.1 kHz: a short click at 0.26, 0.76, … 2.76 s (inside the
  // 50 ms windows that start at 0.25, 0.75, … s) on the first channel; the
  // second channel is silent.
  std::string clicks() {
    return writeWav("clicks.wav", testing::makeWav(44100, 2, 44100 * 3, [](int channel, std::size_t i) {
                      if (channel != 0) return 0.0;
                      // Position within a 22050-sample (0.5 s) period that starts at sample 11466
                      // = 0.26 × 44100. Adding 22050 first keeps the unsigned subtraction from
                      // wrapping for early samples: i = 0 gives 10584, which is silent, and i =
                      // 11466 gives 0, the start of a click.
                      const std::size_t into = (i + 22050 - 11466) % 22050;
                      // 200 samples last about 4.5 ms, so a click starting at 0.26 s ends before
                      // 0.265 s and stays within its window.
                      return into < 200 ? 0.8 * std::sin(2 * 3.14159265358979323846 * 300 * into / 44100.0) : 0.0;
                    }));
  }
  std::string silence() { return writeWav("silence.wav", testing::makeWav(44100, 1, 44100 * 2, [](int, std::size_t) { return 0.0; })); }

 private:
  QTemporaryDir dir_;
};

TEST(BeatsCommand, EnergyPrintsBeatTimesAndTheBpm) {
  BeatsFiles files;
  const std::string song = files.clicks();
  // The second run spells out the options that the first leaves to their defaults; equal output
  // pins those defaults.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--method", "energy", "--band", "overall", "--sensitivity", "6"}}) {
    std::vector<std::string> args{song};
    args.insert(args.end(), extra.begin(), extra.end());
    const BeatsOutput r = beats(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The times are the starts of the windows, 0.25 rather than the click's own 0.26. They lie 0.5
    // s apart, and 60 / 0.5 = 120.
    EXPECT_EQ(r.out, "0.250000\n0.750000\n1.250000\n1.750000\n2.250000\n2.750000\nBPM 120\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(BeatsCommand, LyricsPrintsShiftedTimesTabAndText) {
  BeatsFiles files;
  const std::string song = files.silence();
  // The stamps are out of order and the lines end in CR LF; the output must be sorted and carry no
  // carriage return. The artist tag has no time and is not counted.
  const std::string lrc = files.write("song.lrc", "[ar:Someone]\r\n[00:05.00]second\r\n[01:02.50]Hello world\r\n[00:01.25]first\r\n");
  const BeatsOutput r = beats({song, "--method", "lyrics", "--lyrics", lrc});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each time is one second later than its stamp: 1:02.50 is 62.5 s and prints as 63.5. That is
  // far past the end of the 2 s recording, so lyrics times are not cut to the song's length.
  EXPECT_EQ(r.out, "2.250000\tfirst\n6.000000\tsecond\n63.500000\tHello world\nLYRICS 3\n");
}

struct Failure {
  const char* name;
  // The table is built before any test runs, when the temporary paths do not exist yet, so it
  // holds these words and the test swaps in the real paths.
  std::vector<std::string> args;  // "SONG", "SILENCE", "LRC_EMPTY", "NOT_AUDIO" stand for files made in the test
  int status;
  std::string err;  // the whole of stderr, or its start when it ends in '*'
};

class BeatsFailureTest : public ::testing::TestWithParam<Failure> {};

TEST_P(BeatsFailureTest, OneLineOnStderrAndTheStatus) {
  BeatsFiles files;
  const std::string song = files.clicks(), silence = files.silence();
  // Neither line counts as a timestamp: the first has none, and the second lacks the two-digit
  // form.
  const std::string empty = files.write("empty.lrc", "no stamps here\n[1:2]x\n");
  const std::string notAudio = files.write("notes.txt", "this is not a song");
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args)
    args.push_back(a == "SONG" ? song : a == "SILENCE" ? silence : a == "LRC_EMPTY" ? empty : a == "NOT_AUDIO" ? notAudio : a);
  const BeatsOutput r = beats(args);
  EXPECT_EQ(r.status, GetParam().status);
  // A failed run prints no partial result on standard output, even when it fails after reading the
  // song.
  EXPECT_EQ(r.out, "");
  const std::string& want = GetParam().err;
  if (!want.empty() && want.back() == '*') {
    // rfind with position 0 can match only at the start, so this is a prefix test. The starred
    // rows end in text that varies, such as a path or a system message.
    EXPECT_EQ(r.err.rfind(want.substr(0, want.size() - 1), 0), 0u) << r.err;
    // The first newline must also be the last character, which makes the message exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  } else {
    EXPECT_EQ(r.err, want);
  }
}

// Status 2 means the arguments are wrong, status 1 that a file cannot be used or holds nothing to
// detect. Method names are case-sensitive, as the \"Energy\" row shows. The last argument names
// each test after its row, so the names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, BeatsFailureTest,
    ::testing::Values(
        Failure{"no_song", {}, 2, "beats: no song given\n"},
        Failure{"unknown_option", {"SONG", "--fast"}, 2, "beats: unknown option --fast\n"},
        Failure{"bad_method", {"SONG", "--method", "Energy"}, 2, "beats: --method must be energy, vocal or lyrics, not \"Energy\"\n"},
        Failure{"bad_band", {"SONG", "--band", "low"}, 2, "beats: --band must be overall, bass, mid or treble, not \"low\"\n"},
        Failure{"sensitivity_zero", {"SONG", "--sensitivity", "0"}, 2, "beats: --sensitivity must be a whole number from 1 to 10, not \"0\"\n"},
        Failure{"sensitivity_fraction", {"SONG", "--sensitivity", "5.5"}, 2, "beats: --sensitivity must be a whole number from 1 to 10, not \"5.5\"\n"},
        Failure{"sensitivity_missing", {"SONG", "--sensitivity"}, 2, "beats: --sensitivity needs a value\n"},
        Failure{"lyrics_without_file", {"SONG", "--method", "lyrics"}, 2, "beats: the lyrics method needs --lyrics FILE\n"},
        Failure{"two_songs", {"SONG", "SONG"}, 2, "beats: more than one song given\n"},
        Failure{"missing_song", {"/nonexistent/song.wav"}, 1, "beats: cannot read /nonexistent/song.wav: *"},
        Failure{"not_audio", {"NOT_AUDIO"}, 1, "beats: cannot decode *"},
        Failure{"lyrics_without_stamps", {"SONG", "--method", "lyrics", "--lyrics", "LRC_EMPTY"}, 1,
                "beats: No valid timestamps found in lyrics file.\n"},
        Failure{"silence_energy", {"SILENCE"}, 1, "beats: Could not detect any beats in the song.\n"},
        Failure{"silence_vocal", {"SILENCE", "--method", "vocal"}, 1, "beats: Could not detect any beats in the song.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tival
