#pragma once
#include <string>
#include <vector>

namespace tival {

struct WindowConfig {
  std::string label;
  std::string title;
  int widthPx;   // logical pixels
  int heightPx;  // logical pixels
  bool resizable = true;
  bool decorated = true;
  bool visible = true;
};

// The product's fixed configuration, part of the program.
struct HostConfig {
  std::string productName;
  std::string version;
  std::string description;
  std::string identifier;  // names the per-user application data folder
  std::vector<WindowConfig> windows;
  std::vector<std::string> fileScopeFolders;  // "Downloads", "Documents", "Desktop", "" (home)
  bool updaterActive = true;
  std::vector<std::string> updateEndpoints;
  std::string updatePublicKey;  // empty: updates are not signed in this version
};

const HostConfig& hostConfig();

// "Build 1 - v3.3.5 (06.02.26)": shown by the splash and the status bar.
const std::string& buildLabel();

}  // namespace tival
