/*
 * Checks the arguments into one request, hands it to the show's video renderer and reports
 * progress and result as text. The log sink is silenced for the length of the render and put back
 * before the outcome is printed, so nothing between those two points may return early. Progress
 * and errors go to `err`; only the closing summary goes to `out`.
 */
#include "cli/RenderVideoCommand.h"

#include <cmath>
#include <optional>

#include "platform/ShowVideoRender.h"
#include "util/Log.h"

namespace tival {
namespace {

// Accepts a whole text that is a finite number from 0, so "5s", "inf" and "-1" are refused. stod
// throws on text without a number, which counts as a refusal too.
bool readSeconds(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out) && out >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> parse(const std::vector<std::string>& args, VideoRenderRequest& r) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (!arg.empty() && arg[0] != '-') {
      if (!r.showPath.empty()) return "more than one fountain file given";
      r.showPath = arg;
    } else if (arg == "--song") {
      if (!value(v) || v.empty()) return "--song needs a song file";
      r.songPath = v;
    } else if (arg == "--from") {
      if (!value(v) || !readSeconds(v, r.fromSec)) return "--from needs a time in seconds from 0";
    } else if (arg == "--to") {
      double to = 0;
      if (!value(v) || !readSeconds(v, to)) return "--to needs a time in seconds from 0";
      // Stored only when --to is given; an unset toSec skips the order check at the end.
      r.toSec = to;
    } else if (arg == "--fps") {
      if (!value(v) || (v != "30" && v != "60")) return "--fps must be 30 or 60";
      r.fps = std::stoi(v);
    } else if (arg == "--size") {
      if (!value(v) || !parseVideoSize(v, r.width, r.height)) return "--size needs WIDTHxHEIGHT, e.g. 1920x1080";
      if (auto why = checkVideoSize(r.width, r.height); !why.empty()) return "--size: " + why;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(r.outputPath) || r.outputPath.empty()) return "-o needs a file name";
    } else {
      return "unknown argument " + arg;
    }
  }
  if (r.showPath.empty()) return "a fountain file is required";
  if (r.outputPath.empty()) return "-o OUT.webm is required";
  // Tested after the loop, so --from and --to may come in either order. Equal times are refused as
  // well, since they leave no stretch to render.
  if (r.toSec && *r.toSec <= r.fromSec) return "--to must be after --from";
  return std::nullopt;
}

}  // namespace

int runRenderVideo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  VideoRenderRequest request;
  if (auto why = parse(args, request)) {
    err << "tival render-video: " << *why << "\nUsage: tival " << RENDER_VIDEO_USAGE << "\n";
    return 2;
  }
  // The program's own log lines would break the progress line.
  const Log::Sink previous = Log::setSink({});
  // -1 matches no percentage, so 0% is printed too, and it still tells afterwards that no progress
  // line was begun.
  int shown = -1;
  const VideoRenderResult result = renderShowVideo(request, [&err, &shown](double fraction) {
    const int percent = static_cast<int>(fraction * 100);
    // Fractions are cut to whole percents, 0.427 to 42, and the line is rewritten only when that
    // number changes. The \r returns to its start instead of adding a line.
    if (percent != shown) {
      shown = percent;
      err << "\rrender-video: " << percent << "%" << std::flush;
    }
    return true;
  });
  Log::setSink(previous);
  // Ends the progress line, so an error does not run on behind the percentage.
  if (shown >= 0) err << "\n";
  if (!result.ok) {
    err << "tival render-video: " << result.error << "\n";
    return 1;
  }
  // The last figure is frames divided by totalSec, cut to a whole number: 1800 frames in 12.5 s
  // print 144. The lower bound of 1e-9 avoids dividing by zero.
  out << "Wrote " << request.outputPath << " (" << result.frames << " frames, " << result.codec << ", "
      << request.width << "x" << request.height << " at " << request.fps << " fps, "
      << static_cast<int>(result.frames / std::max(result.totalSec, 1e-9)) << " frames/s)\n";
  return 0;
}

}  // namespace tival
