#pragma once
#include <string>
#include <vector>

namespace tival {

// `tival render`: a still of the fountain without a display. Starts a fresh
// simulator, optionally starts a wave, applies the commands as one edit-mode
// batch, runs the given seconds of simulated time at 60 frames per second and
// writes the last frame as PNG. With a fountain file instead of commands,
// the show's column at --at is previewed as a click on it does while
// editing, then the simulator settles for --settle seconds. Returns the process exit status; errors are
// reported on stderr. With --fps, the show is played from --from instead and
// the still is the render-video frame nearest --at, pixel for pixel.
int runRenderCommand(const std::vector<std::string>& args);

inline constexpr const char* RENDER_USAGE =
    "render --commands \"001-021 005-037 301-FF0000 ...\" [--seconds S] [--lod L] [--low] "
    "[--scale D] [--wave JSON] [--light \"Back Row=#0000FF\"]... -o OUT.png\n"
    "       tival render FILE.fountain --at SECONDS [--duration SECONDS] [--settle S] [--lod L] [--low] "
    "[--scale D] -o OUT.png\n"
    "       tival render FILE.fountain --at SECONDS --fps 30|60 [--from S] [--size WxH] -o OUT.png   "
    "(the frame of render-video at that time)";

}  // namespace tival
