/*
 * Turns command-line options into one PNG of the fountain, by one of two routes. With --fps the
 * still comes from the video renderer as a numbered frame. Otherwise a simulator is built on a
 * hand-driven clock, fed through a message bus either with the given commands or with a show's
 * column preview, stepped frame by frame, and drawn near the end of the run. Both routes encode
 * the picture in memory before they write the file. Wrong arguments end with status 2, failures to
 * load, render or write with 1.
 */
#include "cli/RenderCommand.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "document/TimeFormat.h"
#include "page/MessageBus.h"
#include "audio/WaveAnimationAPI.h"
#include "cli/FountainCommands.h"
#include "ctl/CTLGenerator.h"
#include "document/State.h"
#include "editor/ColumnPreview.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "simulator/FrameRenderer.h"
#include "simulator/LoadControl.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"
#include "util/AtomicFile.h"
#include "util/Json.h"
#include "platform/ShowVideoRender.h"

namespace tival {

namespace {

// One step of the simulated clock, about 16.67 ms; the frame count in runRenderCommand uses the
// same 60 per second, so the two must change together.
constexpr double FRAME_MS = 1000.0 / 60.0;
// The sky keeps a fifth of the previous frame at the bottom, so after this
// many frames the trails look as they do after a long run: only these are
// drawn, the frames before them are simulated only.
constexpr int FRAMES_DRAWN = 30;

struct RenderOptions {
  std::string showPath;                // a fountain file to preview instead of commands
  std::optional<double> atSeconds;     // with a show: the previewed time
  std::optional<double> durationSec;   // with a show: the song's length
  std::vector<std::string> commands;
  // Simulated run time, set by --seconds and --settle alike; if both are given, the later one
  // wins.
  double seconds = 3.0;
  std::optional<int> loadLevel;
  bool isLowMode = false;
  double scale = 1.0;
  std::optional<Json> wave;
  Json lights = Json::array();
  std::string outputPath;
  // With a show: the frame at --at of the video played from --from at this
  // rate, on a picture of --size (as render-video makes it).
  std::optional<int> fps;
  double fromSec = 0;
  int width = 1920, height = 1080;
};

// For wrong arguments only: it adds the usage text and gives status 2, whereas failures during the
// work print their own line.
int fail(const std::string& message) {
  std::fprintf(stderr, "tival render: %s\nUsage: tival %s\n", message.c_str(), RENDER_USAGE);
  return 2;
}

// stod throws when the text starts with no number or the value is out of range, and the length
// test refuses leftovers such as "3s". It also reads "inf" and "nan", hence isfinite. `out` may
// already be changed when the result is false.
bool readNumber(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out);
  } catch (const std::exception&) {
    return false;
  }
}

// An error text, or nothing when the arguments are good.
std::optional<std::string> parse(const std::vector<std::string>& args, RenderOptions& o) {
  bool hasCommands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like, so in "--at -5" the -5 is read as the value
    // and then refused by the range test. False means the option was the last argument.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (!arg.empty() && arg[0] != '-') {
      if (!o.showPath.empty()) return "more than one fountain file given";
      o.showPath = arg;
    } else if (arg == "--at") {
      double at = 0;
      if (!value(v) || !readNumber(v, at) || at < 0) return "--at needs a time in seconds from 0";
      o.atSeconds = at;
    } else if (arg == "--duration") {
      double d = 0;
      if (!value(v)) return "--duration needs a number of seconds";
      if (auto why = parseShowDuration(v, d)) return *why;
      o.durationSec = d;
    } else if (arg == "--settle") {
      if (!value(v) || !readNumber(v, o.seconds) || o.seconds < 0 || o.seconds > 600) {
        return "--settle needs a number of seconds from 0 to 600";
      }
    } else if (arg == "--fps") {
      // Compared as text, so only these two spellings pass and stoi below cannot fail.
      if (!value(v) || (v != "30" && v != "60")) return "--fps must be 30 or 60";
      o.fps = std::stoi(v);
    } else if (arg == "--from") {
      if (!value(v) || !readNumber(v, o.fromSec) || o.fromSec < 0) return "--from needs a time in seconds from 0";
    } else if (arg == "--size") {
      if (!value(v) || !parseVideoSize(v, o.width, o.height) || !checkVideoSize(o.width, o.height).empty())
        return "--size needs an even WIDTHxHEIGHT from 320x180 to 7680x4320";
    } else if (arg == "--low") {
      o.isLowMode = true;
    } else if (arg == "--commands") {
      if (!value(v)) return "--commands needs a list of commands";
      std::istringstream words(v);
      // Splits at any run of white space and appends, so a repeated --commands adds to the earlier
      // list.
      for (std::string word; words >> word;) o.commands.push_back(word);
      // Kept apart from the list itself, because --commands "" is a valid request that leaves the
      // list empty.
      hasCommands = true;
    } else if (arg == "--seconds") {
      if (!value(v) || !readNumber(v, o.seconds) || o.seconds < 0 || o.seconds > 600) {
        return "--seconds needs a number of seconds from 0 to 600";
      }
    } else if (arg == "--lod") {
      double level = 0;
      // Read as a double and then tested for being whole: "120" and "120.0" pass, "120.5" does
      // not. The tests run left to right, so `level` is looked at only after it was read.
      if (!value(v) || !readNumber(v, level) || level != std::floor(level) ||
          level < LoadControl::MIN_LEVEL || level > LoadControl::MAX_LEVEL) {
        return "--lod needs a whole number from 100 to 240";
      }
      o.loadLevel = static_cast<int>(level);
    } else if (arg == "--scale") {
      if (!value(v) || !readNumber(v, o.scale) || o.scale < 1 || o.scale > 4) {
        return "--scale needs a device pixel ratio from 1 to 4";
      }
    } else if (arg == "--wave") {
      if (!value(v)) return "--wave needs a wave configuration (JSON)";
      // With exceptions switched off, bad JSON comes back as a discarded value, which the next
      // line turns into an error text.
      Json wave = Json::parse(v, nullptr, false);
      if (wave.is_discarded() || !wave.is_object()) return "--wave is not a JSON object";
      o.wave = std::move(wave);
    } else if (arg == "--light") {
      if (!value(v)) return "--light needs NAME=#RRGGBB";
      // Splits at the last '=', so a name may hold one itself: "A=B=#FF0000" gives module "A=B"
      // and hex "#FF0000". The colour text is passed on unchecked.
      const std::size_t eq = v.rfind('=');
      if (eq == std::string::npos || eq == 0) return "--light needs NAME=#RRGGBB";
      o.lights.push_back({{"module", v.substr(0, eq)}, {"hex", v.substr(eq + 1)}});
    } else if (arg == "-o" || arg == "--output") {
      if (!value(o.outputPath)) return "-o needs a file name";
    } else {
      return "unknown argument " + arg;
    }
  }
  // Checks that involve several options wait until the loop is done, so the order of the arguments
  // does not matter.
  if (!o.showPath.empty()) {
    if (hasCommands) return "give either a fountain file or --commands, not both";
    if (!o.atSeconds) return "--at SECONDS is required with a fountain file";
    if (o.fps && *o.atSeconds < o.fromSec) return "--at must not be before --from";
  } else {
    if (!hasCommands) return "--commands is required";
    if (o.atSeconds || o.durationSec) return "--at and --duration need a fountain file";
  }
  if (o.outputPath.empty()) return "-o OUT.png is required";
  return std::nullopt;
}

// The still of the video frame nearest --at, made exactly as render-video
// makes that frame.
int renderPlayedStill(const RenderOptions& o) {
  // Rounds to the nearest frame counted from --from. With --from 2, --at 2.51 and 30 fps, 0.51 *
  // 30 = 15.3 gives frame 15, and the closing message reports its own time, 2 + 15 / 30 = 2.5 s.
  const std::int64_t n = std::llround((*o.atSeconds - o.fromSec) * *o.fps);
  std::string error;
  const auto image = renderShowStill(o.showPath, o.fromSec, *o.fps, n, o.width, o.height, &error);
  if (!image) {
    std::fprintf(stderr, "tival render: %s\n", error.c_str());
    return 1;
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Set beforehand for a failed save, which gives no reason; the || below then skips the file
  // write, so this text is what gets printed.
  error = "the image could not be encoded";
  if (!image->save(&buffer, "PNG") ||
      !writeFileAtomically(o.outputPath, std::string_view(png.constData(), png.size()), &error)) {
    std::fprintf(stderr, "tival render: could not write %s: %s\n", o.outputPath.c_str(), error.c_str());
    return 1;
  }
  std::printf("Wrote %s (frame %lld at %.6g s, %d x %d)\n", o.outputPath.c_str(), static_cast<long long>(n),
              o.fromSec + static_cast<double>(n) / *o.fps, o.width, o.height);
  return 0;
}

}  // namespace

int runRenderCommand(const std::vector<std::string>& args) {
  RenderOptions options;
  if (auto error = parse(args, options)) return fail(*error);
  if (options.fps) return renderPlayedStill(options);

  // Time here moves only when the frame loop advances it, so the simulated time does not depend on
  // how fast the machine runs.
  ManualScheduler clock(0.0);
  MemorySettingsStore settings;
  // Stored before the simulator is given the settings, so the level is already there when it is
  // built.
  if (options.loadLevel) settings.set(LoadControl::SETTING_KEY, std::to_string(*options.loadLevel));
  MessageBus bus(&clock);
  Simulator sim(clock, &settings);
  SimulatorCTL ctl(sim, bus);
  if (options.isLowMode) bus.post({{"type", "setPerformanceMode"}, {"data", {{"mode", "low"}}}});
  if (options.wave) bus.post({{"type", "wave_animation"}, {"target", "water"}, {"data", *options.wave}});

  // A show is previewed at the column of --at as a click on it does while
  // editing; its lights, waves and sweeps come from the grid.
  State state;
  CommandCache cache;
  WaveConfigCache configs;
  CTLGenerator generator(state, cache, configs);
  WaveAnimationAPI waves(bus);
  // Declared out here so that the preview outlives the block that creates it and still exists
  // while the frame loop advances its clock. Being declared last, it is also destroyed before the
  // state, generator and bus it was given.
  std::unique_ptr<ColumnPreview> preview;
  if (!options.showPath.empty()) {
    if (auto why = loadShowFile(options.showPath, options.durationSec, state)) {
      std::fprintf(stderr, "tival render: %s\n", why->c_str());
      return 1;
    }
    const int col = columnAtTime(*options.atSeconds);
    // The duration has sized the grid by now, so this is the first point where --at can be checked
    // against the show's end.
    if (col < 0 || col >= state.gridEls.cols()) {
      std::fprintf(stderr, "tival render: --at %.6g is past the show's end (%.1f s)\n", *options.atSeconds,
                   state.gridEls.cols() / static_cast<double>(COLS_PER_SEC));
      return 2;
    }
    preview = std::make_unique<ColumnPreview>(state, generator, bus, &waves, clock);
    preview->renderToColumn(col);
  } else {
    // The simulator passes over what it does not know; a typo shows here.
    for (const std::string& command : options.commands)
      if (auto why = SimulatorCTL::whyIgnored(command)) std::fprintf(stderr, "tival render: ignored %s\n", why->c_str());
    bus.post({{"type", "ctl_commands"},
              {"target", "water"},
              {"data", {{"commands", options.commands}, {"lightingCommands", options.lights}}}});
  }

  FrameRenderer renderer(options.scale);
  // 3 s gives 180 frames; the limit of 600 s gives 36000, well within an int.
  const int frames = static_cast<int>(std::lround(options.seconds * 60.0));
  for (int f = 0; f < frames; ++f) {
    // The clock moves before the tick, so the first frame is simulated at 16.67 ms, not at 0.
    clock.advanceBy(FRAME_MS);
    const bool isStepped = sim.tick(clock.nowMs());
    // Of 180 frames, those from 150 to 179 are drawn. With 12 frames the bound is -18, so all of
    // them qualify. A tick that did not step adds no drawing, which would fade the trails once
    // more.
    if (isStepped && f >= frames - FRAMES_DRAWN) renderer.draw(sim);
  }
  // With 0 seconds the loop never runs, so the starting state is drawn once to give the PNG a
  // picture.
  if (frames == 0) renderer.draw(sim);

  const FrameBuffer& frame = renderer.frame();
  // This QImage constructor wraps the pixels without copying them, so the renderer must stay alive
  // and draw nothing more until the image is saved. A row is width * 4 bytes, one 32-bit value per
  // pixel.
  const QImage image(reinterpret_cast<const uchar*>(frame.pixels()), frame.width(), frame.height(),
                     frame.width() * 4, QImage::Format_RGB32);
  // Encoded first and written whole: a failed write leaves the previous file.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  std::string error = "the image could not be encoded";
  if (!image.save(&buffer, "PNG") ||
      !writeFileAtomically(options.outputPath, std::string_view(png.constData(), png.size()), &error)) {
    std::fprintf(stderr, "tival render: could not write %s: %s\n", options.outputPath.c_str(), error.c_str());
    return 1;
  }
  std::printf("Wrote %s (%d x %d, %zu particles after %.2f s)\n", options.outputPath.c_str(),
              frame.width(), frame.height(), sim.particlePools().totalLive(), options.seconds);
  return 0;
}

}  // namespace tival
