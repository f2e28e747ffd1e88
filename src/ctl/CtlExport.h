#pragma once
#include <optional>
#include <string>

#include "document/HostFS.h"

namespace tival {

class CTLGenerator;
class Dialogs;

// Where Export CTL puts the file: "<song base name>.ctl" (or "sequence.ctl")
// beside the song when its folder is known, else in `downloadsDir`.
std::string ctlExportPath(const std::optional<std::string>& songPath, const std::string& songName,
                          const std::string& downloadsDir);

// Export CTL: generates the file for the song `files` has open, writes it
// whole through `files` (scope check, temporary file, then rename) and tells
// the user where it went, or why it could not be written. Returns the path
// written, or nothing.
std::optional<std::string> downloadCTLFile(CTLGenerator& generator, HostFS& files, const std::string& songName,
                                           const std::string& downloadsDir, Dialogs& dialogs);

}  // namespace tival
