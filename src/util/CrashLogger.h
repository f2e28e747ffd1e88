#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/Json.h"
#include "util/ProcessMemory.h"

namespace tival {

class Executor;

// One breadcrumb: when, what, and the process's memory at that moment.
struct Breadcrumb {
  std::int64_t timestampMs = 0;  // since the epoch, UTC
  std::string category;
  std::string action;
  Json details = Json::object();
  std::optional<MemoryReading> memory;
};

// The program makes a crash logger only when built with -DTIVAL_CRASH_LOG=ON
// (`CRASH_LOG_ENABLED` in main.cpp); off in normal use, as its diagnostic
// output and file writes made playback stutter.
//
// The rolling list of the last MAX_LOG_SIZE breadcrumbs, mirrored into the
// host's crash log. `log` only appends under a short lock; the file text is
// built and sent by one flush at a time on the background executor, so a
// burst of breadcrumbs costs one write and the UI thread never formats 500
// lines. Each write carries the whole list and replaces the file.
class CrashLogger {
 public:
  static constexpr std::size_t MAX_LOG_SIZE = 500;
  // The crash log's text goes here (the host's `write_crash_log`); false
  // with a reason when it could not be written.
  using Sink = std::function<bool(const std::string& content, std::string* error)>;
  using Clock = std::function<std::int64_t()>;  // ms since the epoch
  using MemoryProbe = std::function<std::optional<MemoryReading>()>;

  CrashLogger(Executor& writer, Sink sink, Clock clock = {}, MemoryProbe memory = {});
  ~CrashLogger();
  CrashLogger(const CrashLogger&) = delete;
  CrashLogger& operator=(const CrashLogger&) = delete;

  void log(std::string category, std::string action, Json details = Json::object());
  // The crash log's whole text, oldest entry first, lines joined by "\n".
  std::string fileText() const;
  // Builds the text and hands it to the sink now (the flush does the same).
  void writeToFile();
  void clear();
  std::vector<Breadcrumb> entries() const;

  // One line of the crash log.
  static std::string formatLine(const Breadcrumb& entry);
  // "2026-05-01T12:34:56.789Z"; `out` holds at least 25 bytes. No library
  // call, so the fatal-signal path may use the same text.
  static void isoTimestamp(std::int64_t ms, char* out);

  // The process-wide logger that `breadcrumb` feeds, or none. Installing
  // also gives the fatal-signal handler its file (see installFatalSignalHandler).
  static void install(CrashLogger* logger) { current_.store(logger, std::memory_order_release); }
  static CrashLogger* current() { return current_.load(std::memory_order_relaxed); }

  // On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: writes the breadcrumbs
  // kept for that moment and a line naming the signal to `crashLogPath`
  // (through a temporary file and a rename), then lets the signal end the
  // process as it would have. Only async-signal-safe calls run in the
  // handler; the lines it writes were laid out when they were logged.
  static bool installFatalSignalHandler(const std::string& crashLogPath);

 private:
  void scheduleFlush();
  void flush();
  void rememberForSignal(const Breadcrumb& entry);
  std::vector<std::shared_ptr<const Breadcrumb>> snapshot() const;

  Executor& writer_;
  Sink sink_;
  Clock clock_;
  MemoryProbe memory_;
  mutable std::mutex mutex_;
  // The file is built from a snapshot of these pointers, taken under the
  // lock in a few microseconds; the formatting runs outside it.
  std::vector<std::shared_ptr<const Breadcrumb>> ring_;  // MAX_LOG_SIZE slots once full
  std::size_t head_ = 0;          // the oldest entry once full
  std::atomic<bool> dirty_{false};
  std::atomic<bool> flushScheduled_{false};
  std::atomic<int> flushesInFlight_{0};
  std::optional<MemoryReading> lastMemory_;
  std::int64_t lastMemoryMs_ = -1'000'000;

  static std::atomic<CrashLogger*> current_;
};

// A breadcrumb from anywhere in the program. Without a logger it costs one
// test; the details are built only when a logger takes them.
inline void breadcrumb(const char* category, const char* action) {
  if (CrashLogger* logger = CrashLogger::current()) logger->log(category, action);
}
template <class MakeDetails>
inline void breadcrumb(const char* category, const char* action, MakeDetails&& makeDetails) {
  if (CrashLogger* logger = CrashLogger::current()) logger->log(category, action, makeDetails());
}

}  // namespace tival
