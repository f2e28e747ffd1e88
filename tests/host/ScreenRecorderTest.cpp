/*
 * Runs the recorder's commands end to end against shell scripts that stand in for the encoder.
 * Tests write a script named `ffmpeg` into a scratch folder, invoke commands by name, then check
 * the reply, the logged lines and the arguments the script wrote to `args.txt`. The base fixture
 * creates the folders, points PATH and DISPLAY at test values and only then builds the recorder.
 * The derived fixture empties the path of encoders and supplies the download settings and the
 * fetched bytes itself, so installing needs no network. Both change environment variables of the
 * whole process, so tests in one process have to run one after another.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include "host/ChildProcess.h"
#include "host/HostCommands.h"
#include "host/ScreenRecorder.h"
#include "ports/Executor.h"
#include "sharing/ZipArchive.h"
#include "util/Sha256.h"

namespace tival {
namespace {
namespace fs = std::filesystem;

// The reply when no encoder is found and the download is refused: a setting is absent, the address
// is not accepted or the checksum differs. A fetch or an unpacking that fails gets another text,
// starting with `Failed to download FFmpeg: `.
constexpr const char* INSTALL_FAILED = "FFmpeg failed to install, please install manually.";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so comparing with non-empty text also checks that the file exists.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives one element per argument the fake encoder received. An empty argument stays as an empty
// line, and a missing file gives an empty vector.
std::vector<std::string> readLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every fake encoder answers `-version` like the real one and writes the
// arguments of any other run, one a line, to `args.txt` beside itself.
std::string fakeEncoder(const fs::path& folder, const std::string& behaviour) {
  // The `-version` branch exits before the `args.txt` line, so a missing `args.txt` means no
  // recording or conversion was run, even if the encoder was probed. `>` truncates, so the file
  // holds the latest run only. The empty `for last` loop leaves the final argument in `$last`,
  // which is the output path in both command lines, and `behaviour` can write to it. The folder
  // stands inside single quotes in the script and so must not contain one.
  return "#!/bin/sh\n"
         "if [ \"$1\" = \"-version\" ]; then echo 'ffmpeg version fake'; exit 0; fi\n"
         "printf '%s\\n' \"$@\" > '" + (folder / "args.txt").string() + "'\n"
         "for last; do :; done\n" + behaviour + "\n";
}

// Replaces a script already at that path, which lets a loop change the encoder's behaviour. The
// stream is a temporary, closed at the end of its statement; on Linux a file still open for
// writing cannot be executed.
void writeExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, fs::perms::owner_all);
}

// Holds one recorder and the command table it is registered in. TearDown destroys the recorder
// first, so no command may be invoked after that.
class ScreenRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, so test processes running
    // side by side do not share files.
    root = fs::temp_directory_path() / ("tival-rec-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that ended before its TearDown may have left under the same process id and
    // name.
    fs::remove_all(root);
    appDir = root / "app";
    bin = root / "bin";
    fs::create_directories(appDir);
    fs::create_directories(bin);
    const char* path = std::getenv("PATH");
    // Copied at once, because the `setenv` calls below may invalidate the pointer `getenv`
    // returned.
    savedPath = path ? path : "";
    const char* display = std::getenv("DISPLAY");
    savedDisplay = display ? std::optional<std::string>(display) : std::nullopt;
    // The fakes come first; the tools the scripts use after them.
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("DISPLAY", ":7.0", 1);
    // Normal and error lines go to one list, so tests can check the order across both.
    ScreenRecorder::Options options;
    options.executableDir = appDir;
    options.log = [this](const std::string& line) { logLine(line); };
    options.logError = [this](const std::string& line) { logLine(line); };
    recorder = std::make_unique<ScreenRecorder>(options);
    registerScreenRecorderCommands(commands, *recorder);
  }
  void TearDown() override {
    // The recorder goes while its folders, the log list and the test environment still exist.
    recorder.reset();
    ::setenv("PATH", savedPath.c_str(), 1);
    // DISPLAY is removed again if it was unset before the test, rather than left as an empty
    // value.
    if (savedDisplay) ::setenv("DISPLAY", savedDisplay->c_str(), 1);
    else ::unsetenv("DISPLAY");
    fs::remove_all(root);
  }

  // Takes the lock because the recorder may log from a thread other than the test's.
  void logLine(const std::string& line) {
    std::lock_guard hold(logLock);
    logged.push_back(line);
  }
  // Matches the whole line, not a part of it, so a reworded log line makes the EXPECT_TRUE checks
  // fail but lets the EXPECT_FALSE ones pass.
  bool hasLogged(const std::string& line) {
    std::lock_guard hold(logLock);
    return std::find(logged.begin(), logged.end(), line) != logged.end();
  }

  // Runs a command and waits for its one completion, from whichever thread.
  CommandResult call(const std::string& name, const Json& args = Json::object()) {
    // The promise and the counter are shared with the callback, so a completion that comes after
    // the wait below has given up still finds them alive.
    auto result = std::make_shared<std::promise<CommandResult>>();
    auto completions = std::make_shared<int>(0);
    commands.invoke(name, args, [result, completions](const CommandResult& r) {
      // Setting a promise twice throws, so only the first completion delivers the result.
      if ((*completions)++ == 0) result->set_value(r);
    });
    auto answer = result->get_future();
    // The 30 seconds are an upper limit; the wait ends as soon as the command completes. On a
    // timeout the test is marked failed and gets a failed result instead of hanging.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " never completed";
      return CommandResult::failure("never completed");
    }
    return answer.get();
  }
  // Valid arguments to start with; 1920, 1080 and 30 come back in the encoder's command line as
  // `1920x1080` and `30`.
  Json startArgs(const fs::path& output) {
    return {{"outputPath", output.string()}, {"width", 1920}, {"height", 1080}, {"fps", 30}};
  }
  bool isRecording() { return call("check_recording_status").value.get<bool>(); }

  fs::path root;
  fs::path appDir;  // the program's folder
  fs::path bin;     // first on PATH
  std::string savedPath;
  // Empty when DISPLAY was not set before the test.
  std::optional<std::string> savedDisplay;
  // Guards `logged`.
  std::mutex logLock;
  std::vector<std::string> logged;
  // Declared before `commands`, which is constructed with it: members are built in this order and
  // destroyed in reverse.
  InlineExecutor pool;
  HostCommands commands{pool};
  std::unique_ptr<ScreenRecorder> recorder;
};

// The script stores its arguments and then exits with 1, so one run checks both the failed start
// and the full command line. The error goes to the caller, while the early death is seen in the
// log.
TEST_F(ScreenRecorderTest, EncoderThatExitsAtOnceFailsTheStartAndLeavesTheSlotEmpty) {
  writeExecutable(bin / "ffmpeg", fakeEncoder(bin, "exit 1"));
  // Folder and file name both contain a space: if the path were split at blanks, `args.txt` would
  // hold more lines than expected and the comparison below would fail.
  const fs::path out = root / "shows dir" / "take 1.webm";
  const CommandResult r = call("start_ffmpeg_recording", startArgs(out));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "FFmpeg failed to start. Check if screen recording permission is granted and the output path is writable.");
  EXPECT_TRUE(hasLogged("❌ FFmpeg process died immediately after start"));
  EXPECT_FALSE(hasLogged("✅ FFmpeg process verified running"));
  EXPECT_FALSE(isRecording());
  // The whole command line, each argument as it was given (no shell).
  const std::vector<std::string> expected = {
      "-loglevel", "level+info", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "30", "-video_size",
      "1920x1080", "-i", ":7.0", "-f", "pulse", "-i", "default", "-c:v", "libvpx", "-quality", "realtime",
      "-cpu-used", "5", "-b:v", "3M", "-deadline", "realtime", "-c:a", "libvorbis", "-b:a", "128k", "-f", "webm",
      "-y", out.string()};
  // `:7.0` is the DISPLAY set in SetUp. Comparing whole vectors also fixes the order, which
  // matters because ffmpeg applies options to the next input or output named after them: the first
  // `-f` belongs to the screen, the second to the sound and the third to the output.
  EXPECT_EQ(readLines(bin / "args.txt"), expected);
  for (const char* line : {"🎬 Starting FFmpeg...", "📺 Resolution: 1920x1080 @ 30fps"})
    EXPECT_TRUE(hasLogged(line)) << line;
  EXPECT_TRUE(hasLogged("📁 Output path: " + out.string()));
}

TEST_F(ScreenRecorderTest, EncoderThatIgnoresQIsKilledAfterTheWait) {
  // `exec` turns the shell into `sleep`, so the kill hits the sleeping process itself and leaves
  // no child behind. `sleep` does not read its input, so a `q` has no effect on it.
  writeExecutable(bin / "ffmpeg", fakeEncoder(bin, "exec sleep 60"));
  const fs::path out = root / "a.webm";
  const CommandResult started = call("start_ffmpeg_recording", startArgs(out));
  ASSERT_TRUE(started.ok) << started.error;
  EXPECT_TRUE(isRecording());
  for (const char* line : {"✅ FFmpeg process verified running", "📺 Capturing screen 0 (main display)",
                           "🎤 Audio device: 0 (default)", "⚠️  FFmpeg captures the ENTIRE screen, not just the app window"})
    EXPECT_TRUE(hasLogged(line)) << line;
  EXPECT_TRUE(hasLogged("✅ FFmpeg recording started: " + out.string()));

  // The first encoder is still running and holds the only slot, so a different output path does
  // not help.
  const CommandResult again = call("start_ffmpeg_recording", startArgs(root / "b.webm"));
  EXPECT_EQ(again.error, "Recording already in progress");

  const CommandResult stopped = call("stop_ffmpeg_recording");
  // A forced kill still counts as a successful stop; only the log tells it apart from a graceful
  // one.
  ASSERT_TRUE(stopped.ok) << stopped.error;
  EXPECT_TRUE(hasLogged("⚠️ FFmpeg still running after 2s, forcing kill..."));
  EXPECT_FALSE(hasLogged("✅ FFmpeg exited gracefully"));
  EXPECT_TRUE(hasLogged("✅ FFmpeg recording stopped"));
  EXPECT_FALSE(isRecording());
  EXPECT_EQ(call("stop_ffmpeg_recording").error, "No recording in progress");
}

TEST_F(ScreenRecorderTest, QFinishesTheFileAndEndsTheEncoder) {
  // The loop writes the output file only on a line that is exactly `q`. If the input ended without
  // one, the script would leave by `exit 9` with no file, so a stop that merely closed the pipe
  // would fail the content check below.
  writeExecutable(bin / "ffmpeg",
                  fakeEncoder(bin, "while read -r line; do\n"
                                   "  if [ \"$line\" = q ]; then echo 'webm bytes' > \"$last\"; exit 0; fi\n"
                                   "done\nexit 9"));
  EXPECT_EQ(call("stop_ffmpeg_recording").error, "No recording in progress");
  const fs::path out = root / "graceful.webm";
  ASSERT_TRUE(call("start_ffmpeg_recording", startArgs(out)).ok);
  // Shows that the content read later was written in answer to the stop, not at the start.
  EXPECT_FALSE(fs::exists(out));
  const CommandResult stopped = call("stop_ffmpeg_recording");
  ASSERT_TRUE(stopped.ok) << stopped.error;
  const std::vector<std::string> order = {"🛑 Stopping FFmpeg recording...", "📝 Sending 'q' command to FFmpeg...",
                                          "⏳ Waiting for FFmpeg to finalize file (2s)...",
                                          "✅ FFmpeg exited gracefully", "✅ FFmpeg recording stopped"};
  {
    // The inner block releases the lock before the next command runs: `logLine` takes the same
    // non-recursive mutex, so a command that logs would otherwise block.
    std::lock_guard hold(logLock);
    // `std::search` looks for an unbroken run, so the check also fails if another line is logged
    // between these five.
    auto at = std::search(logged.begin(), logged.end(), order.begin(), order.end());
    EXPECT_NE(at, logged.end()) << "the stop's lines, in order";
  }
  EXPECT_EQ(readFile(out), "webm bytes\n");
  EXPECT_FALSE(isRecording());
  // The slot is free again.
  ASSERT_TRUE(call("start_ffmpeg_recording", startArgs(root / "second.webm")).ok);
  ASSERT_TRUE(call("stop_ffmpeg_recording").ok);
}

TEST_F(ScreenRecorderTest, ArgumentsAreCheckedBeforeAnythingRuns) {
  writeExecutable(bin / "ffmpeg", fakeEncoder(bin, "exit 0"));
  // One fault per row: negative width, fractional frame rate, a number as the path, a number as
  // the audio device, and no path at all.
  const Json bad[] = {
      {{"outputPath", "/x.webm"}, {"width", -1}, {"height", 1}, {"fps", 30}},
      {{"outputPath", "/x.webm"}, {"width", 1}, {"height", 1}, {"fps", 30.5}},
      {{"outputPath", 3}, {"width", 1}, {"height", 1}, {"fps", 30}},
      {{"outputPath", "/x.webm"}, {"width", 1}, {"height", 1}, {"fps", 30}, {"audioDevice", 2}},
      {{"width", 1}, {"height", 1}, {"fps", 30}},
  };
  for (const Json& args : bad) {
    const CommandResult r = call("start_ffmpeg_recording", args);
    EXPECT_FALSE(r.ok) << args.dump();
    // `rfind` with position 0 tests for a prefix, leaving the rest of the message free.
    EXPECT_EQ(r.error.rfind("invalid args", 0), 0u) << r.error;
  }
  // The key is wrong here: the command expects `webmPath`.
  EXPECT_EQ(call("convert_webm_to_mp4", {{"path", "/a.webm"}}).error.rfind("invalid args", 0), 0u);
  // The script would have written this file on any run other than `-version`.
  EXPECT_FALSE(fs::exists(bin / "args.txt"));
}

TEST_F(ScreenRecorderTest, Mp4PathReplacesTheWebmEndingOrAppends) {
  // The ending decides: a path ending in lower-case `.webm` has that text replaced, in folder
  // names too, as the third row shows. Any other path gets `.mp4` appended, so `a.webm.bak`
  // becomes `a.webm.bak.mp4` and `a.WEBM` becomes `a.WEBM.mp4`.
  const std::pair<const char*, const char*> cases[] = {
      {"/shows/a.webm", "/shows/a.mp4"},
      {"/shows/clip.mov", "/shows/clip.mov.mp4"},
      {"/rec.webm/take.webm", "/rec.mp4/take.mp4"},
      {"/shows/a.webm.bak", "/shows/a.webm.bak.mp4"},
      {"/shows/a.WEBM", "/shows/a.WEBM.mp4"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ScreenRecorder::mp4PathFor(in), out) << in;
}

TEST_F(ScreenRecorderTest, ConversionRunsTheEncoderAndReportsHowItEnded) {
  struct Case {
    const char* fileName;
    // Shell text put at the end of the fake encoder; it decides the output and how the process
    // ends.
    const char* behaviour;
    const char* error;  // "" for success
    const char* output;
  };
  // `exit 3` is reported as `Some(3)`. `kill -9 $$` makes the script kill itself, and a process
  // ended by a signal has no exit code, hence `None`.
  const Case cases[] = {
      {"a.webm", "echo mp4 > \"$last\"; exit 0", "", "a.mp4"},
      {"clip.mov", "echo mp4 > \"$last\"; exit 0", "", "clip.mov.mp4"},
      {"bad.webm", "exit 3", "FFmpeg conversion exited with error code: Some(3)", "bad.mp4"},
      {"gone.webm", "kill -9 $$", "FFmpeg conversion exited with error code: None", "gone.mp4"},
  };
  for (const Case& c : cases) {
    writeExecutable(bin / "ffmpeg", fakeEncoder(bin, c.behaviour));
    const fs::path input = root / "shows" / c.fileName;
    const fs::path output = root / "shows" / c.output;
    fs::create_directories(input.parent_path());
    // The input has to exist, since a missing file is refused before the encoder is run.
    std::ofstream(input) << "webm";
    const CommandResult r = call("convert_webm_to_mp4", {{"webmPath", input.string()}});
    const std::vector<std::string> expected = {
        "-loglevel", "level+info", "-i", input.string(), "-c:v", "libx264", "-preset", "fast", "-crf", "18",
        "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-y", output.string()};
    // Each run overwrites `args.txt`, so these are the arguments of the current case.
    EXPECT_EQ(readLines(bin / "args.txt"), expected) << c.fileName;
    EXPECT_TRUE(hasLogged("🎬 Converting " + input.string() + " to " + output.string())) << c.fileName;
    if (*c.error) {
      EXPECT_FALSE(r.ok) << c.fileName;
      EXPECT_EQ(r.error, c.error);
      // The log is not cleared between cases. The output path in the line differs per case, so an
      // earlier success cannot match here.
      EXPECT_FALSE(hasLogged("✅ Conversion complete: " + output.string()));
    } else {
      ASSERT_TRUE(r.ok) << c.fileName << ": " << r.error;
      EXPECT_EQ(r.value, output.string());
      EXPECT_EQ(readFile(output), "mp4\n");
      EXPECT_TRUE(hasLogged("✅ Conversion complete: " + output.string()));
    }
  }
}

TEST_F(ScreenRecorderTest, ConvertingAMissingFileRunsNoConversion) {
  writeExecutable(bin / "ffmpeg", fakeEncoder(bin, "exit 0"));
  const std::string missing = (root / "nowhere.webm").string();
  EXPECT_EQ(call("convert_webm_to_mp4", {{"webmPath", missing}}).error, "WebM file not found: " + missing);
  // The encoder is present and working, so the refusal comes from the missing input alone.
  EXPECT_FALSE(fs::exists(bin / "args.txt"));
}

TEST_F(ScreenRecorderTest, TheEncoderBesideTheProgramComesBeforeThePath) {
  writeExecutable(bin / "ffmpeg", fakeEncoder(bin, "exit 0"));
  // The bare name leaves the lookup to PATH.
  EXPECT_EQ(recorder->encoderProgram(), "ffmpeg");
  writeExecutable(appDir / "ffmpeg", fakeEncoder(appDir, "echo mp4 > \"$last\""));
  // The same recorder now answers differently, so the choice is made afresh on each call and an
  // encoder that appears later is picked up.
  EXPECT_EQ(recorder->encoderProgram(), (appDir / "ffmpeg").string());
  std::ofstream(root / "x.webm") << "webm";
  ASSERT_TRUE(call("convert_webm_to_mp4", {{"webmPath", (root / "x.webm").string()}}).ok);
  // Each fake writes beside itself, so the place of `args.txt` tells which of the two ran.
  EXPECT_TRUE(fs::exists(appDir / "args.txt"));
  EXPECT_FALSE(fs::exists(bin / "args.txt"));
}

// The download: no encoder anywhere on the path, a fetch that serves the
// test's bytes and counts its requests.
class EncoderDownloadTest : public ScreenRecorderTest {
 protected:
  // The base SetUp must run first, as it creates `bin` and saves the old PATH. Leaving out
  // `/usr/bin` and `/bin` hides an encoder installed on the machine; the scripts still start
  // because they name `/bin/sh` in full.
  void SetUp() override {
    ScreenRecorderTest::SetUp();
    ::setenv("PATH", bin.string().c_str(), 1);
  }
  // Each part can be left out on its own: no address or no checksum means the setting is absent,
  // and no `served` means the fetch fails. The lambdas hold copies, so a later call simply
  // replaces the whole setup.
  void configure(std::optional<std::string> address, std::optional<std::string> sha256,
                 std::optional<std::string> served) {
    recorder->setDownload(
        [address, sha256](const std::string& key) -> std::optional<std::string> {
          if (key == FFMPEG_DOWNLOAD_ADDRESS_KEY) return address;
          if (key == FFMPEG_DOWNLOAD_SHA256_KEY) return sha256;
          return std::nullopt;
        },
        [this, served](const std::string& url, std::string* error) -> std::optional<std::string> {
          // Recorded before the outcome is known, so failed fetches count as requests too.
          requested.push_back(url);
          if (!served) *error = "connection refused";
          return served;
        });
  }
  // Packs name and content pairs in the given order; if the archive cannot be built, the result is
  // an empty string.
  static std::string zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<ZipEntry> entries;
    for (const auto& [name, bytes] : files) entries.push_back({name, bytes});
    auto archive = buildZipArchive(entries, 6);
    return archive ? std::string(archive->begin(), archive->end()) : std::string();
  }
  // Addresses in the order they were fetched; tests that loop over cases clear it each time.
  std::vector<std::string> requested;
};

TEST_F(EncoderDownloadTest, APinnedArchiveIsInstalledBesideTheProgram) {
  const std::string script = "#!/bin/sh\necho 'ffmpeg version downloaded'\nexit 0\n";
  // The programs sit two folders deep, yet are expected directly in the program's folder, and the
  // readme is expected to be left out.
  const std::string archive = zipOf({{"ffmpeg-build/bin/ffmpeg", script},
                                     {"ffmpeg-build/bin/ffprobe", script},
                                     {"ffmpeg-build/README.txt", "readme"}});
  // The pinned checksum may be written in capitals.
  std::string pinned = sha256Hex(archive);
  std::transform(pinned.begin(), pinned.end(), pinned.begin(), ::toupper);
  configure("https://downloads.example.org/ffmpeg.zip", pinned, archive);
  const CommandResult r = call("initialize_ffmpeg");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(requested, std::vector<std::string>{"https://downloads.example.org/ffmpeg.zip"});
  EXPECT_EQ(readFile(appDir / "ffmpeg"), script);
  EXPECT_TRUE(fs::exists(appDir / "ffprobe"));
  EXPECT_FALSE(fs::exists(appDir / "README.txt"));
  EXPECT_FALSE(fs::exists(appDir / "ffmpeg_release_temp"));
  std::string error;
  // `zipOf` gives no file mode, so starting the installed program checks that the install left it
  // executable.
  auto version = ChildProcess::start((appDir / "ffmpeg").string(), {"-version"}, &error);
  ASSERT_TRUE(version) << error;
  const auto exit = version->wait(&error);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->success());
  // Installed once: the next call finds it and asks for nothing.
  ASSERT_TRUE(call("initialize_ffmpeg").ok);
  EXPECT_EQ(requested.size(), 1u);
}

TEST_F(EncoderDownloadTest, NothingUnsafeOrUnpinnedIsInstalled) {
  const std::string good = zipOf({{"ffmpeg", "#!/bin/sh\nexit 0\n"}});
  const std::string tampered = zipOf({{"ffmpeg", "#!/bin/sh\necho pwned\nexit 0\n"}});
  // Unpacked relative to `app`, this name would land in `root`, one folder up, which is why the
  // loop also looks for `root / "ffmpeg"`.
  const std::string escaping = zipOf({{"../ffmpeg", "#!/bin/sh\nexit 0\n"}});
  const std::string notZip = "this is not an archive";
  const std::string https = "https://downloads.example.org/ffmpeg.zip";
  struct Case {
    const char* what;
    std::optional<std::string> address, sha256, served;
    // 0 when the settings alone rule the download out, 1 when the bytes had to be fetched before
    // they were refused.
    std::size_t requests;
    std::string error;
    std::string logged;  // a line that says why, or ""
  };
  const Case cases[] = {
      {"no settings", std::nullopt, std::nullopt, good, 0, INSTALL_FAILED, ""},
      {"no checksum", https, std::nullopt, good, 0, INSTALL_FAILED, ""},
      {"no address", std::nullopt, sha256Hex(good), good, 0, INSTALL_FAILED, ""},
      {"plain http", "http://downloads.example.org/ffmpeg.zip", sha256Hex(good), good, 0, INSTALL_FAILED, ""},
      {"http lookalike", "http://127.0.0.1.example.org/ffmpeg.zip", sha256Hex(good), good, 0, INSTALL_FAILED, ""},
      {"http user name", "http://127.0.0.1:80@downloads.example.org/ffmpeg.zip", sha256Hex(good), good, 0,
       INSTALL_FAILED, ""},
      {"tampered", https, sha256Hex(good), tampered, 1, INSTALL_FAILED,
       "❌ FFmpeg download checksum mismatch: expected " + sha256Hex(good) + ", got " + sha256Hex(tampered) +
           "; nothing was installed"},
      {"unreachable", https, sha256Hex(good), std::nullopt, 1, "Failed to download FFmpeg: Failed to download ffmpeg",
       "❌ FFmpeg download failed: connection refused"},
      {"not a zip", https, sha256Hex(notZip), notZip, 1, "Failed to download FFmpeg: Failed to read ZIP archive", ""},
      {"escaping name", https, sha256Hex(escaping), escaping, 1, "Failed to download FFmpeg: Failed to unpack ffmpeg",
       ""},
  };
  for (const Case& c : cases) {
    requested.clear();
    configure(c.address, c.sha256, c.served);
    const CommandResult r = call("initialize_ffmpeg");
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(requested.size(), c.requests) << c.what;
    if (!c.logged.empty()) {
      EXPECT_TRUE(hasLogged(c.logged)) << c.what;
    }
    // An empty folder also rules out partly unpacked files and a leftover temporary folder.
    EXPECT_TRUE(fs::is_empty(appDir)) << c.what;
    EXPECT_FALSE(fs::exists(root / "ffmpeg")) << c.what;
  }
  // Start and convert provide the encoder first and stop there.
  requested.clear();
  configure(std::nullopt, std::nullopt, good);
  // `a.webm` does not exist, yet the convert call below reports the install error: the encoder is
  // looked for before the input file.
  EXPECT_EQ(call("start_ffmpeg_recording",
                 {{"outputPath", (root / "a.webm").string()}, {"width", 1}, {"height", 1}, {"fps", 30}})
                .error,
            INSTALL_FAILED);
  EXPECT_EQ(call("convert_webm_to_mp4", {{"webmPath", (root / "a.webm").string()}}).error, INSTALL_FAILED);
  EXPECT_FALSE(call("check_recording_status").value.get<bool>());
}

// Plain http is accepted for the loopback address, with a port. The checksum is still given and
// matches.
TEST_F(EncoderDownloadTest, LocalPlainHttpIsAllowed) {
  const std::string archive = zipOf({{"ffmpeg", "#!/bin/sh\nexit 0\n"}});
  configure("http://127.0.0.1:8123/ffmpeg.zip", sha256Hex(archive), archive);
  const CommandResult r = call("initialize_ffmpeg");
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(requested.size(), 1u);
  EXPECT_TRUE(fs::exists(appDir / "ffmpeg"));
}

}  // namespace
}  // namespace tival
