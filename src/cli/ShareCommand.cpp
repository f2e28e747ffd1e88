#include "cli/ShareCommand.h"

#include <filesystem>

#include "document/HostFS.h"
#include "host/FileService.h"
#include "sharing/SongPackage.h"

namespace tival {

int runShare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || args[0].empty() || args[0].rfind("-", 0) == 0) {
    err << "Usage: tival " << SHARE_USAGE << "\n";
    return 2;
  }
  const std::string& song = args[0];
  // The folder named on the command line is the tool's to read and write.
  FileService files({});
  const std::string folder = HostFS::getDirectory(song);
  files.allowPicked(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), true);
  const ShareOutcome outcome = shareWithOthers(song, files);
  if (!outcome.ok) {
    err << outcome.message << "\n";
    return 1;
  }
  out << outcome.zipPath << "\n";
  return 0;
}

}  // namespace tival
