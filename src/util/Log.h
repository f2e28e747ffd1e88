#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tival {

// Diagnostic output of the program. General and warning output start
// switched off (the page turns them off at start and `enableDebugLogging`
// turns them back on); error output is always on. The three flags gate the
// verbose output of the editor, the Spout/Helix tracing and the simulator.
class Log {
 public:
  enum class Level { Info, Warn, Error };
  using Sink = std::function<void(Level, std::string_view)>;

  static void info(std::string_view text);
  static void warn(std::string_view text);
  static void error(std::string_view text);
  // Verbose editor output: only when DEBUG_AUDIOGRID is on.
  static void audioGrid(std::string_view text);
  // Spout/Helix tracing: only when DEBUG_AUDIOGRID and DEBUG_WATER are on.
  static void water(std::string_view text);
  // Simulator diagnostics: only when DEBUG_SIMULATOR is on.
  static void simulator(std::string_view text);

  static void setGeneralEnabled(bool on) { general_ = on; }
  static bool generalEnabled() { return general_; }
  // Restores general and warning output and says so.
  static void enableDebugLogging();

  static std::atomic<bool> DEBUG_AUDIOGRID;
  static std::atomic<bool> DEBUG_WATER;
  static std::atomic<bool> DEBUG_SIMULATOR;

  // Replaces the output (standard error by default); returns the old sink.
  static Sink setSink(Sink sink);

 private:
  static void write(Level level, std::string_view text);
  static std::atomic<bool> general_;
};

}  // namespace tival
