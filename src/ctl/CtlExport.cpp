/*
 * Picks the path for the generated CTL text, writes the text there through HostFS and reports the
 * outcome to the user in a dialog.
 */
#include "ctl/CtlExport.h"

#include "ctl/CTLGenerator.h"
#include "ports/Dialogs.h"
#include "util/Log.h"

namespace tival {

std::string ctlExportPath(const std::optional<std::string>& songPath, const std::string& songName,
                          const std::string& downloadsDir) {
  const std::string name = CTLGenerator::ctlFileName(songName);
  std::string dir = songPath ? HostFS::getDirectory(*songPath) : std::string();
  // An empty folder counts as unknown, whether there is no song path or getDirectory gives
  // nothing; with no downloads folder either, the bare file name is returned.
  if (dir.empty()) dir = downloadsDir;
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::optional<std::string> downloadCTLFile(CTLGenerator& generator, HostFS& files, const std::string& songName,
                                           const std::string& downloadsDir, Dialogs& dialogs) {
  const std::string path = ctlExportPath(files.currentAudioPath, songName, downloadsDir);
  const std::string text = generator.generateCTLFile();
  std::string error;
  // On failure the reason goes to both the log and the user.
  if (!files.writeText(path, text, &error)) {
    Log::error("Error saving CTL file: " + error);
    dialogs.customAlert("Error saving CTL file: " + error);
    return std::nullopt;
  }
  dialogs.customAlert("CTL file saved to:\n" + path);
  return path;
}

}  // namespace tival
