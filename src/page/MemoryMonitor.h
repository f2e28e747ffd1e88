#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "util/ProcessMemory.h"

namespace tival {

class Scheduler;
class StatusBarModel;

// Watches the program's memory and shows it in the status bar's "Memory:"
// item. Starts disabled; enabled, it shows "--" until the first `check`,
// which runs every CHECK_INTERVAL_MS while enabled. A check is one read of
// /proc and a status-bar update, far too little to disturb playback.
class MemoryMonitor {
 public:
  static constexpr double CHECK_INTERVAL_MS = 15000;
  static constexpr double WARNING_RATIO = 0.70;
  static constexpr double CRITICAL_RATIO = 0.85;
  static constexpr double CLEANUP_INTERVAL_MS = 60000;
  static constexpr std::size_t HISTORY_SIZE = 10;
  static constexpr double DEBUG_START_DELAY_MS = 5000;

  enum class Level { Unknown, Healthy, Elevated, Critical };
  // What the status bar shows.
  struct Display {
    std::string text;     // "42% (512MB)", "N/A" or "--"
    std::string tooltip;
    Level level = Level::Unknown;
  };

  struct Hooks {
    std::function<std::optional<MemoryReading>()> read;  // readProcessMemory by default
    std::function<bool()> isPlaying;
    // Drops what can be rebuilt (the simulator's cached drawings; its frame
    // buffer only when `playing` is false); true when anything was dropped.
    std::function<bool(bool playing)> dropCaches;
  };

  MemoryMonitor(StatusBarModel& statusBar, Scheduler& scheduler, Hooks hooks);
  ~MemoryMonitor();
  MemoryMonitor(const MemoryMonitor&) = delete;
  MemoryMonitor& operator=(const MemoryMonitor&) = delete;

  void enable();
  void disable();
  void toggle();
  bool enabled() const { return enabled_; }
  void check();
  std::optional<MemoryReading> getMemoryUsage() const;
  // Below 1 MB whole kilobytes and "KB", otherwise whole megabytes and "MB"
  // (1024-based, rounded).
  static std::string formatBytes(std::uint64_t bytes);
  // At most once per CLEANUP_INTERVAL_MS; whether anything was dropped.
  bool performCleanup();
  void updateDisplay(const std::optional<MemoryReading>& reading);
  static Display displayFor(const std::optional<MemoryReading>& reading);
  // With DEBUG_SIMULATOR on, enables itself DEBUG_START_DELAY_MS after start.
  void startAfterLaunch(bool debugSimulator);
  const std::deque<double>& history() const { return history_; }

 private:
  StatusBarModel& statusBar_;
  Scheduler& scheduler_;
  Hooks hooks_;
  bool enabled_ = false;
  std::deque<double> history_;
  std::optional<double> lastCleanupMs_;
  std::uint64_t checkTimer_ = 0;
  std::uint64_t startTimer_ = 0;
};

}  // namespace tival
