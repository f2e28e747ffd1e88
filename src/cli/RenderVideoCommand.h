#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tival {

// `tival render-video SHOW.fountain [--song SONG] [--from S] [--to S]
// [--fps 30|60] [--size WxH] -o OUT.webm`: the show as a frame-exact video
// with its song. Progress goes to standard error; 0 on success, 1 when the
// video cannot be made, 2 for wrong arguments.
int runRenderVideo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr const char* RENDER_VIDEO_USAGE =
    "render-video FILE.fountain [--song SONG] [--from S] [--to S] [--fps 30|60] [--size WxH] -o OUT.webm   "
    "render the show as a frame-exact WebM video with its song";

}  // namespace tival
