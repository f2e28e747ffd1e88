/*
 * Records the screen and converts recordings by running ffmpeg as a child process, downloading and
 * installing it first when no working copy is found. A start launches the process and, a second
 * later, either puts it in the single slot or reports that it died. A stop takes it out of the
 * slot, asks it to finish and settles the outcome two seconds later. These delayed steps hold the
 * shared State rather than the recorder, so they can run after the recorder is gone. Errors travel
 * as texts, with "" meaning success.
 */
#include "host/ScreenRecorder.h"

#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "host/ChildProcess.h"
#include "host/HostCommands.h"
#include "util/Sha256.h"

namespace tival {
namespace fs = std::filesystem;

namespace {

constexpr const char* INSTALL_FAILED = "FFmpeg failed to install, please install manually.";
constexpr const char* DOWNLOAD_FAILED = "Failed to download FFmpeg: ";
// Created inside the folder the programs end up in, so that moving them out is a plain rename,
// which would fail across file systems.
constexpr const char* TEMP_FOLDER = "ffmpeg_release_temp";
// Looked for in the archive by exact file name, at whatever depth, and installed under the same
// name.
constexpr const char* INSTALLED_PROGRAMS[] = {"ffmpeg", "ffplay", "ffprobe"};

// Downloads come over HTTPS; plain HTTP only from this machine itself.
bool isAllowedAddress(const std::string& address) {
  if (address.rfind("https://", 0) == 0) return address.size() > 8;
  // The host exactly, with an optional port: "http://127.0.0.1:80@elsewhere/"
  // names another host.
  const std::string local = "http://127.0.0.1";
  if (address.rfind(local, 0) != 0) return false;
  std::size_t at = local.size();
  if (at < address.size() && address[at] == ':') {
    ++at;
    while (at < address.size() && address[at] >= '0' && address[at] <= '9') ++at;
  }
  // Whatever follows the host and port must be the end or a path. A longer host that merely begins
  // with the local address stops at its next character and is refused.
  return at == address.size() || address[at] == '/';
}

// Only A to F change, which covers the letters of a hex digest: "3AF0" becomes "3af0".
std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A name inside the archive that stays inside the folder it is unpacked to.
bool isSafeEntryName(const std::string& name) {
  // An absolute name would make `folder / name` drop the folder altogether. A backslash is an
  // ordinary character to fs::path on Linux, so the ".." test below would not see the pieces it
  // separates.
  if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
  // Whole components are compared: "a/../b" is refused, while "a..b" is an ordinary name.
  for (const auto& piece : fs::path(name))
    if (piece == "..") return false;
  return true;
}

// Unpacks the whole archive held in `bytes` into `folder`; "" or the reason.
std::string unpackZip(const std::string& bytes, const fs::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the buffer in the caller's hands, so `bytes` has to stay alive until the archive
  // is discarded.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it
    // and frees it.
    if (source) zip_source_free(source);
    return "Failed to read ZIP archive";
  }
  std::string fault;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Faults leave the loop instead of returning, so that the archive is discarded on every path.
  // Files already unpacked stay behind for the caller to remove.
  for (zip_int64_t i = 0; i < count && fault.empty(); ++i) {
    zip_stat_t info;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info) != 0 || !(info.valid & ZIP_STAT_NAME)) {
      fault = "Failed to read ZIP archive";
      break;
    }
    const std::string name = info.name;
    if (!isSafeEntryName(name)) {
      fault = "Failed to unpack ffmpeg";
      break;
    }
    std::error_code ec;
    const fs::path target = folder / name;
    // A trailing slash marks a folder entry. back() is valid here because isSafeEntryName has
    // refused empty names.
    if (name.back() == '/') {
      fs::create_directories(target, ec);
      if (ec) fault = "Failed to unpack ffmpeg";
      continue;
    }
    // An archive may list a file without listing its folder, so the parent is created here as
    // well.
    fs::create_directories(target.parent_path(), ec);
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (ec || !file || !out) {
      if (file) zip_fclose(file);
      fault = "Failed to unpack ffmpeg";
      break;
    }
    char buffer[64 * 1024];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) out.write(buffer, n);
    zip_fclose(file);
    // Closing flushes the last buffered bytes, so a full disk shows in `out` before it is tested.
    // A negative n is a read or decompression error, whereas 0 is the normal end.
    out.close();
    if (n < 0 || !out) fault = "Failed to unpack ffmpeg";
  }
  zip_discard(archive);
  return fault;
}

// `then` runs on a detached thread that nobody joins, so it has to own whatever it touches. The
// end of the program cuts off a wait still in progress.
void defaultAfter(std::chrono::milliseconds delay, std::function<void()> then) {
  std::thread([delay, then = std::move(then)] {
    std::this_thread::sleep_for(delay);
    then();
  }).detach();
}

}  // namespace

// Held by shared_ptr from the recorder and from each pending delayed step, and freed with the last
// of them.
struct ScreenRecorder::State {
  Options options;
  std::mutex downloadLock;  // guards options.setting and options.fetch
  std::mutex installLock;   // one installation at a time
  // Guards `slot` and `starting`, which together decide whether a new recording may begin.
  std::mutex slotLock;
  // Set once a process has survived its first second, and emptied as soon as a stop or the
  // destructor takes it.
  std::shared_ptr<ChildProcess> slot;
  bool starting = false;  // a start is between its check and its verdict
  // Keeps lines from different threads whole. It is held while the log callback runs, so that
  // callback must not log through this State again.
  std::mutex logLock;

  void log(const std::string& line) {
    std::lock_guard hold(logLock);
    if (options.log) options.log(line);
    else std::cout << line << std::endl;
  }
  void logError(const std::string& line) {
    std::lock_guard hold(logLock);
    if (options.logError) options.logError(line);
    else std::cerr << line << std::endl;
  }
};

ScreenRecorder::ScreenRecorder(Options options) : state_(std::make_shared<State>()) {
  if (options.executableDir.empty()) {
    std::error_code ec;
    // This link exists on Linux. Where it cannot be read, the current folder serves as the place
    // to look for and install the encoder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    options.executableDir = ec ? fs::current_path(ec) : self.parent_path();
  }
  if (!options.after) options.after = defaultAfter;
  state_->options = std::move(options);
}

// A recording still running when the host closes is asked to finish its
// file; it is not waited for.
ScreenRecorder::~ScreenRecorder() {
  std::shared_ptr<ChildProcess> process;
  {
    // Whoever empties the slot owns the ending of that process, so a stop running at the same time
    // finds nothing and cannot end it twice. The pipe is written after the lock is released.
    std::lock_guard hold(state_->slotLock);
    process = std::exchange(state_->slot, nullptr);
  }
  if (process) {
    process->writeInput("q\n");
    process->closePipes();
  }
}

void ScreenRecorder::setDownload(Setting setting, Fetch fetch) {
  // Both are replaced under one lock, so provideEncoder does not pair an old setting with a new
  // fetch.
  std::lock_guard hold(state_->downloadLock);
  state_->options.setting = std::move(setting);
  state_->options.fetch = std::move(fetch);
}

std::string ScreenRecorder::encoderProgram() const {
  // A copy beside the program wins over the bare name. The answer is worked out at each call, so
  // it changes to the full path once an installation has put the file there.
  const fs::path beside = state_->options.executableDir / "ffmpeg";
  std::error_code ec;
  if (fs::exists(beside, ec)) return beside.string();
  return "ffmpeg";
}

namespace {

// Runs the program instead of looking for its file, so a damaged copy or one built for another
// machine counts as missing.
bool encoderRuns(const std::string& program) {
  std::string error;
  auto process = ChildProcess::start(program, {"-version"}, &error);
  if (!process) return false;
  process->closePipes();
  const auto exit = process->wait(&error);
  return exit && exit->success();
}

}  // namespace

std::string ScreenRecorder::provideEncoder() {
  State& s = *state_;
  // Held through the whole installation. A second caller waits here and then finds the new encoder
  // with the test below, so it does not download again.
  std::lock_guard installing(s.installLock);
  if (encoderRuns(encoderProgram())) return {};

  Setting setting;
  Fetch fetch;
  {
    // Copied so that the download runs without downloadLock and setDownload does not have to wait
    // for it.
    std::lock_guard hold(s.downloadLock);
    setting = s.options.setting;
    fetch = s.options.fetch;
  }
  const std::string address = setting ? setting(FFMPEG_DOWNLOAD_ADDRESS_KEY).value_or("") : "";
  const std::string pinned = lowerCase(setting ? setting(FFMPEG_DOWNLOAD_SHA256_KEY).value_or("") : "");
  // An address without a checksum is as good as no download at all: the call gives up before
  // anything is fetched.
  if (address.empty() || pinned.empty() || !fetch) {
    s.logError(std::string("❌ FFmpeg is not installed and no download is set up (settings ") +
               FFMPEG_DOWNLOAD_ADDRESS_KEY + " and " + FFMPEG_DOWNLOAD_SHA256_KEY + ")");
    return INSTALL_FAILED;
  }
  if (!isAllowedAddress(address)) {
    s.logError("❌ FFmpeg download refused: " + address + " is not an HTTPS address");
    return INSTALL_FAILED;
  }
  s.log("⬇️ Downloading FFmpeg from " + address);
  std::string why;
  const std::optional<std::string> archive = fetch(address, &why);
  if (!archive) {
    s.logError("❌ FFmpeg download failed: " + why);
    return std::string(DOWNLOAD_FAILED) + "Failed to download ffmpeg";
  }
  // The digest covers the whole archive and is compared before a byte of it is unpacked, so a
  // mismatch leaves the folder untouched.
  const std::string actual = sha256Hex(*archive);
  if (actual != pinned) {
    s.logError("❌ FFmpeg download checksum mismatch: expected " + pinned + ", got " + actual +
               "; nothing was installed");
    return INSTALL_FAILED;
  }

  const fs::path dir = s.options.executableDir;
  const fs::path temp = dir / TEMP_FOLDER;
  std::error_code ec;
  // Clears what an interrupted installation may have left, which could otherwise be picked up as
  // part of this archive. The next call overwrites ec, so only a failure to create the folder
  // counts.
  fs::remove_all(temp, ec);
  fs::create_directories(temp, ec);
  std::string fault = ec ? "Failed to unpack ffmpeg" : unpackZip(*archive, temp);
  if (fault.empty()) {
    for (const char* name : INSTALLED_PROGRAMS) {
      // Each program gets a fresh walk that ends once its file is moved, because the rename
      // changes the tree being walked. A program absent from the archive is no fault here; the run
      // test at the end decides.
      for (auto it = fs::recursive_directory_iterator(temp, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec)) {
        // A folder may carry the same name as the program, so only regular files are taken.
        if (it->path().filename() != name || !it->is_regular_file(ec)) continue;
        const fs::path target = dir / name;
        // Replaces an older file of that name. unpackZip writes plain files without the archive's
        // modes, so the execute bits are set here, giving 0755.
        fs::rename(it->path(), target, ec);
        if (!ec)
          fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec,
                          ec);
        if (ec) fault = "Failed to unpack ffmpeg";
        break;
      }
      // Catches an error of the walk itself; a failed move has already set the fault.
      if (ec && fault.empty()) fault = "Failed to unpack ffmpeg";
    }
  }
  // Done after success and failure alike. Its own error is ignored, as leftovers are cleared at
  // the next installation.
  fs::remove_all(temp, ec);
  if (!fault.empty()) return DOWNLOAD_FAILED + fault;
  // Shows that the installed copy really runs; the archive may have lacked ffmpeg or held one for
  // another system.
  if (!encoderRuns(encoderProgram())) return INSTALL_FAILED;
  s.log("✅ FFmpeg installed in " + dir.string());
  return {};
}

std::vector<std::string> ScreenRecorder::recordingArguments(const RecordingConfig& config) {
  const std::string fps = std::to_string(config.fps);
  std::vector<std::string> args = {"-loglevel", "level+info"};
#ifdef __APPLE__
  // The first screen together with the default audio input.
  args.insert(args.end(), {"-f", "avfoundation", "-capture_cursor", "1", "-capture_mouse_clicks", "1",
                           "-framerate", fps, "-i", "0:0"});
#else
  // The X display the program runs on, and the sound server's default
  // input.
  const char* display = std::getenv("DISPLAY");
  // ffmpeg applies options to the next -i, so the frame rate and size must come before the
  // display, and the sound input follows as a second one.
  args.insert(args.end(), {"-f", "x11grab", "-draw_mouse", "1", "-framerate", fps, "-video_size",
                           std::to_string(config.width) + "x" + std::to_string(config.height), "-i",
                           display && *display ? display : ":0.0", "-f", "pulse", "-i", "default"});
#endif
  // These settings favour speed over compression, so that encoding can keep up with the capture.
  args.insert(args.end(), {"-c:v", "libvpx", "-quality", "realtime", "-cpu-used", "5", "-b:v", "3M", "-deadline",
                           "realtime"});
  args.insert(args.end(), {"-c:a", "libvorbis", "-b:a", "128k"});
  // The container is named outright, so it does not depend on the extension of the path. With -y
  // an existing file is overwritten; otherwise ffmpeg would ask and wait for an answer.
  args.insert(args.end(), {"-f", "webm", "-y", config.outputPath});
  return args;
}

std::vector<std::string> ScreenRecorder::conversionArguments(const std::string& input, const std::string& output) {
  // Faststart moves the index to the front of the file, so playback can begin before all of it has
  // been loaded. The yuv420p format is the one players widely support.
  return {"-loglevel", "level+info", "-i", input, "-c:v", "libx264", "-preset", "fast", "-crf", "18",
          "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-y", output};
}

// "clip.webm" becomes "clip.mp4", while "clip.mov" becomes "clip.mov.mp4". The suffix test is case
// sensitive. The result differs from the input, so ffmpeg is not told to overwrite what it reads.
std::string ScreenRecorder::mp4PathFor(const std::string& webmPath) {
  const std::string webm = ".webm";
  if (webmPath.size() < webm.size() || webmPath.compare(webmPath.size() - webm.size(), webm.size(), webm) != 0)
    return webmPath + ".mp4";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = webmPath.find(webm, from)) != std::string::npos; from = at + webm.size())
    out += webmPath.substr(from, at - from) + ".mp4";
  return out + webmPath.substr(from);
}

void ScreenRecorder::startRecording(const RecordingConfig& config, Done done) {
  std::shared_ptr<State> s = state_;
  // May download for a long time on the calling thread, so it comes before slotLock is taken.
  if (std::string error = provideEncoder(); !error.empty()) return done(error);
  {
    std::lock_guard hold(s->slotLock);
    // Test and claim happen under one lock, so of two starts at once only one goes on. `starting`
    // covers the second in which the process exists but is not yet in the slot.
    if (s->slot || s->starting) return done("Recording already in progress");
    s->starting = true;
  }
  // Gives the claim back when a start fails; without it every later start would be refused.
  auto endStart = [s] {
    std::lock_guard hold(s->slotLock);
    s->starting = false;
  };
  const std::vector<std::string> args = recordingArguments(config);
  s->log("🎬 Starting FFmpeg...");
  s->log("📁 Output path: " + config.outputPath);
  s->log("📺 Resolution: " + std::to_string(config.width) + "x" + std::to_string(config.height) + " @ " +
         std::to_string(config.fps) + "fps");
  std::string reason;
  auto started = ChildProcess::start(encoderProgram(), args, &reason);
  if (!started) {
    s->logError("❌ FFmpeg spawn error: " + reason);
    endStart();
    return done("Failed to start FFmpeg: " + reason +
                ". Make sure screen recording permission is granted in System Preferences > Privacy & Security > "
                "Screen Recording.");
  }
  auto process = std::make_shared<ChildProcess>(std::move(*started));
  const std::string path = config.outputPath;
  // An encoder that cannot open the screen, the sound input or the output file tends to exit
  // quickly, so success is reported only after this second. Until then a stop answers "No
  // recording in progress".
  s->options.after(std::chrono::seconds(1), [s, process, path, endStart, done] {
    if (process->hasEnded()) {
      s->logError("❌ FFmpeg process died immediately after start");
      process->closePipes();
      endStart();
      done("FFmpeg failed to start. Check if screen recording permission is granted and the output path is writable.");
      return;
    }
    s->log("✅ FFmpeg process verified running");
    {
      // Both change under one lock, so no other start can slip in between the end of the claim and
      // the filling of the slot.
      std::lock_guard hold(s->slotLock);
      s->slot = process;
      s->starting = false;
    }
    s->log("✅ FFmpeg recording started: " + path);
    s->log("📺 Capturing screen 0 (main display)");
    s->log("🎤 Audio device: 0 (default)");
    s->log("⚠️  FFmpeg captures the ENTIRE screen, not just the app window");
    done({});
  });
}

void ScreenRecorder::stopRecording(Done done) {
  std::shared_ptr<State> s = state_;
  std::shared_ptr<ChildProcess> process;
  {
    std::lock_guard hold(s->slotLock);
    // From here on isRecording answers false and a second stop is refused, although the file is
    // still being finished.
    process = std::exchange(s->slot, nullptr);
  }
  if (!process) return done("No recording in progress");
  s->log("🛑 Stopping FFmpeg recording...");
  s->log("📝 Sending 'q' command to FFmpeg...");
  process->writeInput("q\n");  // a process that has gone cannot take it; that is fine
  s->log("⏳ Waiting for FFmpeg to finalize file (2s)...");
  // Being killed can leave the file without its proper ending, so the encoder first gets two
  // seconds to write it. The stop reports success in both cases.
  s->options.after(std::chrono::seconds(2), [s, process, done] {
    if (process->hasEnded()) {
      s->log("✅ FFmpeg exited gracefully");
    } else {
      s->log("⚠️ FFmpeg still running after 2s, forcing kill...");
      process->kill();
    }
    s->log("✅ FFmpeg recording stopped");
    process->closePipes();
    done({});
  });
}

bool ScreenRecorder::isRecording() const {
  std::lock_guard hold(state_->slotLock);
  return state_->slot != nullptr;
}

// Blocks the calling thread until ffmpeg ends, and leaves the WebM file in place.
ScreenRecorder::Converted ScreenRecorder::convertWebmToMp4(const std::string& webmPath) {
  if (std::string error = provideEncoder(); !error.empty()) return {{}, error};
  std::error_code ec;
  if (!fs::exists(webmPath, ec)) return {{}, "WebM file not found: " + webmPath};
  const std::string output = mp4PathFor(webmPath);
  state_->log("🎬 Converting " + webmPath + " to " + output);
  std::string reason;
  auto process = ChildProcess::start(encoderProgram(), conversionArguments(webmPath, output), &reason);
  if (!process) return {{}, "Failed to start FFmpeg conversion: " + reason};
  process->closePipes();
  const auto exit = process->wait(&reason);
  if (!exit) return {{}, "FFmpeg conversion failed: " + reason};
  // An exit code of 1 reads "Some(1)"; a process that ended without a code reads "None".
  if (!exit->success())
    return {{}, "FFmpeg conversion exited with error code: " +
                    (exit->code ? "Some(" + std::to_string(*exit->code) + ")" : std::string("None"))};
  state_->log("✅ Conversion complete: " + output);
  return {output, {}};
}

// The commands keep a reference to `recorder`, so it has to outlive their use.
void registerScreenRecorderCommands(HostCommands& commands, ScreenRecorder& recorder) {
  // Adapts the recorder's error text to a command result: "" becomes success without a value,
  // other text a failure.
  auto finish = [](CommandCompletion done) {
    return [done = std::move(done)](const std::string& error) {
      done(error.empty() ? CommandResult::success() : CommandResult::failure(error));
    };
  };
  // Runs on the pool, since it may have to wait for a download.
  commands.add({"initialize_ffmpeg", {}, false, [&recorder](const Json&) {
                  const std::string error = recorder.provideEncoder();
                  return error.empty() ? CommandResult::success() : CommandResult::failure(error);
                }});
  CommandSpec start;
  start.name = "start_ffmpeg_recording";
  start.args = {{"outputPath", ArgType::Text},
                {"width", ArgType::U32},
                {"height", ArgType::U32},
                {"fps", ArgType::U32},
                {"audioDevice", ArgType::Text, {}, true}};
  // An asyncBody, because the verdict comes a second later and no pool thread should be held for
  // it. The required keys can be read directly, as checkArgs has confirmed that they exist and fit
  // their types.
  start.asyncBody = [&recorder, finish](const Json& args, CommandCompletion done) {
    RecordingConfig config;
    config.outputPath = args["outputPath"].get<std::string>();
    config.width = args["width"].get<std::uint32_t>();
    config.height = args["height"].get<std::uint32_t>();
    config.fps = args["fps"].get<std::uint32_t>();
    // Optional, so it may be absent or null; both leave the default of RecordingConfig.
    if (auto it = args.find("audioDevice"); it != args.end() && it->is_string())
      config.audioDevice = it->get<std::string>();
    recorder.startRecording(config, finish(std::move(done)));
  };
  commands.add(std::move(start));
  CommandSpec stop;
  stop.name = "stop_ffmpeg_recording";
  stop.asyncBody = [&recorder, finish](const Json&, CommandCompletion done) {
    recorder.stopRecording(finish(std::move(done)));
  };
  commands.add(std::move(stop));
  // Answers on the calling thread, as it only takes a lock and looks at the slot.
  commands.add({"check_recording_status", {}, true,
                [&recorder](const Json&) { return CommandResult::success(recorder.isRecording()); }});
  commands.add({"convert_webm_to_mp4", {{"webmPath", ArgType::Text}}, false, [&recorder](const Json& args) {
                  const auto converted = recorder.convertWebmToMp4(args["webmPath"].get<std::string>());
                  return converted.error.empty() ? CommandResult::success(converted.outputPath)
                                                 : CommandResult::failure(converted.error);
                }});
}

}  // namespace tival
