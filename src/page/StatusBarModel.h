#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tival {

// The values of the status bar along the bottom of the editor.
class StatusBarModel {
 public:
  static constexpr std::uint32_t EDITING_COLOR = 0x64748B;
  static constexpr std::uint32_t PLAYBACK_COLOR = 0x34D399;
  static constexpr double POLL_INTERVAL_MS = 500;

  std::string gpu;                    // empty until the simulator's first frame
  std::string status = "Editing";
  std::uint32_t statusColor = EDITING_COLOR;
  std::string song = "No audio loaded";
  std::optional<int> audioOffsetMs;   // shown only while not 0
  // The "Memory:" item: hidden until the memory monitor shows it.
  struct MemoryItem {
    std::string text = "--";
    std::string tooltip;
    std::uint32_t color = 0xE2E8F0;
    bool pulsing = false;  // critical pressure
  };
  std::optional<MemoryItem> memory;

  // Any argument left out keeps its value. A status text sets "Status:" with
  // its first letter upper-case; an empty song name means "No audio loaded".
  void updateStatusBar(std::optional<std::string> statusText, std::optional<std::string> songName = {},
                       std::optional<int> offsetMs = {});

  // The 500 ms poll: playback while the song clock is past 0 and playing.
  void poll(double songTimeSec, bool isPlaying, const std::string& songName);

  // The GPU field: the simulator sets it at its first frame.
  void setGpu(std::string text) {
    gpu = std::move(text);
    notify();
  }

  void setMemory(std::optional<MemoryItem> item) {
    memory = std::move(item);
    notify();
  }

  std::string offsetText() const;  // "<n>ms", or "" while the offset is 0
  // "Song A [/path/Song A.mp3]" when the path is known, else "Song A".
  static std::string songLabel(const std::string& baseName, const std::string& fullPath);

  std::function<void()> changed;  // called after every change

 private:
  void notify() {
    if (changed) changed();
  }
};

}  // namespace tival
