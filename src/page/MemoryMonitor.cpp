/*
 * Samples the process memory on a repeating timer, shows the result in the status bar and drops
 * caches when the pressure is critical. Each check reads, updates the display, adds the ratio to a
 * short history and then either tries a cleanup or records lasting elevated pressure as a
 * breadcrumb. Reading memory, asking about playback and dropping caches come in as hooks.
 */
#include "page/MemoryMonitor.h"

#include <cmath>
#include <numeric>

#include "util/CrashLogger.h"
#include "page/StatusBarModel.h"
#include "ports/Scheduler.h"

namespace tival {
namespace {

constexpr std::uint32_t HEALTHY_COLOR = 0x10B981;
constexpr std::uint32_t ELEVATED_COLOR = 0xF59E0B;
constexpr std::uint32_t CRITICAL_COLOR = 0xEF4444;

int percentOf(double ratio) { return static_cast<int>(std::lround(ratio * 100)); }

}  // namespace

MemoryMonitor::MemoryMonitor(StatusBarModel& statusBar, Scheduler& scheduler, Hooks hooks)
    : statusBar_(statusBar), scheduler_(scheduler), hooks_(std::move(hooks)) {
  // Reading is the one hook called without a test, so it must not stay empty; the other two are
  // tested at each use.
  if (!hooks_.read) hooks_.read = readProcessMemory;
}

MemoryMonitor::~MemoryMonitor() {
  // Both callbacks capture this, so a timer left running would call into a destroyed object. An id
  // of 0 means no timer.
  if (checkTimer_) scheduler_.cancel(checkTimer_);
  if (startTimer_) scheduler_.cancel(startTimer_);
}

void MemoryMonitor::enable() {
  // A second repeating timer would overwrite the id of the first, which could then no longer be
  // cancelled.
  if (enabled_) return;
  enabled_ = true;
  statusBar_.setMemory(StatusBarModel::MemoryItem{});
  checkTimer_ = scheduler_.repeating(CHECK_INTERVAL_MS, [this] { check(); });
}

// History and the last cleanup time are kept, so the cleanup interval also holds across switching
// off and on.
void MemoryMonitor::disable() {
  enabled_ = false;
  if (checkTimer_) scheduler_.cancel(checkTimer_);
  checkTimer_ = 0;
  statusBar_.setMemory(std::nullopt);
}

void MemoryMonitor::toggle() {
  if (enabled_) disable();
  else enable();
}

std::optional<MemoryReading> MemoryMonitor::getMemoryUsage() const { return hooks_.read(); }

std::string MemoryMonitor::formatBytes(std::uint64_t bytes) {
  constexpr std::uint64_t KB = 1024, MB = 1024 * 1024;
  // Adding half a unit before the division rounds to nearest: 1536 bytes give (1536 + 512) / 1024
  // = "2KB". Just under 1 MB the result is "1024KB".
  if (bytes < MB) return std::to_string((bytes + KB / 2) / KB) + "KB";
  return std::to_string((bytes + MB / 2) / MB) + "MB";
}

MemoryMonitor::Display MemoryMonitor::displayFor(const std::optional<MemoryReading>& reading) {
  if (!reading || reading->limitBytes == 0) return {"N/A", "Memory API not available in this browser", Level::Unknown};
  const double ratio = reading->ratio();
  const std::string amounts = formatBytes(reading->usedBytes) + " / " + formatBytes(reading->limitBytes);
  Display d;
  d.text = std::to_string(percentOf(ratio)) + "% (" + formatBytes(reading->usedBytes) + ")";
  // Levels use the unrounded ratio, so 0.848 is shown as 85% but still counts as elevated.
  if (ratio >= CRITICAL_RATIO) {
    d.level = Level::Critical;
    d.tooltip = "Memory pressure CRITICAL: " + amounts + "\nAutomatic cleanup will trigger";
  } else if (ratio >= WARNING_RATIO) {
    d.level = Level::Elevated;
    d.tooltip = "Memory pressure elevated: " + amounts + "\nConsider saving and reloading";
  } else {
    d.level = Level::Healthy;
    d.tooltip = "Memory usage healthy: " + amounts;
  }
  return d;
}

void MemoryMonitor::updateDisplay(const std::optional<MemoryReading>& reading) {
  const Display d = displayFor(reading);
  StatusBarModel::MemoryItem item;
  item.text = d.text;
  item.tooltip = d.tooltip;
  item.pulsing = d.level == Level::Critical;
  // An unknown level keeps the default colour of MemoryItem.
  if (d.level == Level::Healthy) item.color = HEALTHY_COLOR;
  else if (d.level == Level::Elevated) item.color = ELEVATED_COLOR;
  else if (d.level == Level::Critical) item.color = CRITICAL_COLOR;
  statusBar_.setMemory(item);
}

void MemoryMonitor::check() {
  // Keeps a direct call from bringing back the hidden item while disabled.
  if (!enabled_) return;
  const std::optional<MemoryReading> reading = getMemoryUsage();
  updateDisplay(reading);
  if (!reading || reading->limitBytes == 0) return;
  const double ratio = reading->ratio();
  history_.push_back(ratio);
  while (history_.size() > HISTORY_SIZE) history_.pop_front();
  const bool playing = hooks_.isPlaying && hooks_.isPlaying();
  if (ratio >= CRITICAL_RATIO) {
    const bool cleaned = performCleanup();
    // Recorded even when the cleanup was skipped as too recent; cleanedUp is then false.
    breadcrumb("MEMORY", "CriticalPressure", [&] {
      return Json{{"percent", percentOf(ratio)},
                  {"used", formatBytes(reading->usedBytes)},
                  {"limit", formatBytes(reading->limitBytes)},
                  {"cleanedUp", cleaned},
                  {"isPlaying", playing}};
    });
  } else if (ratio >= WARNING_RATIO) {
    // The history holds at least the current ratio, so the division is never by zero. Ratios of
    // 0.60 and 0.72 average 0.66 and record nothing, so a brief rise stays silent.
    const double average = std::accumulate(history_.begin(), history_.end(), 0.0) / history_.size();
    if (average >= WARNING_RATIO)
      breadcrumb("MEMORY", "ElevatedPressure",
                 [&] { return Json{{"percent", percentOf(ratio)}, {"average", percentOf(average)}}; });
  }
}

bool MemoryMonitor::performCleanup() {
  const double now = scheduler_.nowMs();
  if (lastCleanupMs_ && now - *lastCleanupMs_ < CLEANUP_INTERVAL_MS) return false;
  // Stored before dropping, so an attempt that frees nothing also starts the wait. After a cleanup
  // at 0 s, checks at 15, 30 and 45 s are refused and one at 60 s runs.
  lastCleanupMs_ = now;
  const bool playing = hooks_.isPlaying && hooks_.isPlaying();
  const bool dropped = hooks_.dropCaches && hooks_.dropCaches(playing);
  breadcrumb("MEMORY", "AutoCleanup", [&] { return Json{{"dropped", dropped}, {"isPlaying", playing}}; });
  return dropped;
}

void MemoryMonitor::startAfterLaunch(bool debugSimulator) {
  if (!debugSimulator) return;
  startTimer_ = scheduler_.singleShot(DEBUG_START_DELAY_MS, [this] {
    // The single shot has fired, so the destructor must not cancel its id.
    startTimer_ = 0;
    enable();
  });
}

}  // namespace tival
