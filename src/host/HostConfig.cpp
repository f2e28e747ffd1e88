/*
 * Builds the product's settings once, on the first call, and derives the build label from their
 * version.
 */
#include "host/HostConfig.h"

#include "util/Version.h"

namespace tival {

const HostConfig& hostConfig() {
  static const HostConfig config = [] {
    HostConfig c;
    c.productName = "Tival-Desktop";
    c.version = PROGRAM_VERSION;
    c.description = "Tival Fountain Control Desktop Application";
    c.identifier = "com.norvane.tival-desktop";
    c.windows.push_back(WindowConfig{"main", "Tival-Desktop", 1600, 1080});
    // Names the same four folders as FileService::defaultScope, from which HostContext sets the
    // scope, so both lists need changing together.
    c.fileScopeFolders = {"Downloads", "Documents", "Desktop", ""};
    c.updaterActive = true;
    c.updateEndpoints = {"https://updates.norvane.com/tival-desktop/latest.json"};
    c.updatePublicKey = "";
    return c;
  }();
  return config;
}

const std::string& buildLabel() {
  static const std::string label = "Build 1 - v" + hostConfig().version + " (06.02.26)";
  return label;
}

}  // namespace tival
