#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tival {

class ViewOptions;

// The settings key of the address "🎶 My Music" opens (the organisation's
// personal music page), and the address used while it is not set.
inline constexpr const char* MY_MUSIC_ADDRESS_KEY = "myMusic.address";
inline constexpr const char* DEFAULT_MY_MUSIC_ADDRESS = "https://www.norvane.com/my-music";

// One entry of the menu bar: an action, a separator or a submenu. A toggle
// shows "✓ " before its label while it is on.
struct MenuItem {
  enum class Kind { Action, Separator, Submenu };
  Kind kind = Kind::Action;
  std::string id;  // stable name for the views and tests
  std::string label;
  std::function<bool()> isOn;  // set for toggles
  std::function<void()> run;
  std::vector<MenuItem> items;  // a submenu's entries

  std::string text() const { return isOn && isOn() ? "\xE2\x9C\x93 " + label : label; }
};

// The operations the menu bar reaches. An operation left empty is not
// built, and its entry is left out of the menu.
struct MenuOperations {
  // File
  std::function<void()> submitSong, myMusic, exportFountainFile, shareWithOthers, loadRecoveryFile, exportCtl,
      reviewCtl;
  // View: the entries whose effect exists; each toggles the view state.
  bool hasBeatMarkers = false, hasBeatDetection = false, hasLyrics = false;
  // Other
  std::function<void()> toggleLightHelper, fireworksZoneEditor, recordVideo, renderVideo, toggleDebugPanel, systemInfo,
      gpuTest;
  std::function<void()> startScreenRecording, stopScreenRecording;
  std::function<bool()> isDebugPanelShown;
  // The direct items of the bar.
  std::function<void()> training, about;
};

// The menu bar in order: "File", "View" and "Other" as submenus, then the
// direct items "Training" and "About". Separators never lead, trail or
// follow one another once entries are left out.
std::vector<MenuItem> buildMenuBar(const MenuOperations& ops, ViewOptions& view);

// The entry with this id anywhere in the tree, or nullptr.
const MenuItem* findMenuItem(const std::vector<MenuItem>& items, const std::string& id);

}  // namespace tival
