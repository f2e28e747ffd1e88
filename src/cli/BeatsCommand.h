#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tival {

// `tival beats SONG [--method energy|vocal|lyrics] [--band overall|bass|mid|treble]
// [--sensitivity 1-10] [--lyrics FILE]`: the beat detection dialog without a
// window. Decodes the song as the editor does and runs the method on its
// first channel; prints one time per line in seconds (lyrics: a tab and the
// line's text after it), then "BPM N" or "LYRICS N". The vocal method always
// runs at sensitivity 6. 0 on success, 1 when the song or lyrics file cannot
// be used or nothing is found, 2 for wrong arguments.
int runBeats(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr const char* BEATS_USAGE =
    "beats SONG [--method energy|vocal|lyrics] [--band overall|bass|mid|treble] [--sensitivity 1-10] "
    "[--lyrics FILE]   list the song's beats or timed lyric lines";

}  // namespace tival
