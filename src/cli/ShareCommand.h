#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tival {

// `tival share SONG`: writes the song's share bundle "<base name> (Share).zip"
// beside it, exactly as File → Share With Others does, and prints its path.
// 0 on success, 1 when the bundle cannot be made (the reason on standard
// error), 2 for wrong arguments.
int runShare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr const char* SHARE_USAGE =
    "share SONG   pack the song, its fountain file and the folder's CSV files into \"<name> (Share).zip\"";

}  // namespace tival
