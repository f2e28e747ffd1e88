/*
 * Filters messages by atomic flags and passes the rest to one replaceable sink. The public methods
 * test their flags without a lock and then meet in write, which holds a single mutex while the
 * sink runs, so messages from several threads come out whole, one after another. Errors skip the
 * flags.
 */
#include "util/Log.h"

#include <cstdio>

namespace tival {

std::atomic<bool> Log::DEBUG_AUDIOGRID{false};
std::atomic<bool> Log::DEBUG_WATER{false};
std::atomic<bool> Log::DEBUG_SIMULATOR{false};
std::atomic<bool> Log::general_{true};

namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
Log::Sink& sinkRef() {
  static Log::Sink sink = [](Log::Level level, std::string_view text) {
    const char* prefix = level == Log::Level::Error ? "error: " : level == Log::Level::Warn ? "warning: " : "";
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
  };
  return sink;
}
}  // namespace

// The old sink is moved out whole, so the caller can put it back later. An empty sink silences the
// output, errors included.
Log::Sink Log::setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  Sink old = std::move(sinkRef());
  sinkRef() = std::move(sink);
  return old;
}

// The sink runs with the mutex held, and that mutex is not recursive: a sink must not log or call
// setSink itself.
void Log::write(Level level, std::string_view text) {
  std::lock_guard lock(sinkMutex());
  if (sinkRef()) sinkRef()(level, text);
}

void Log::info(std::string_view text) {
  if (general_) write(Level::Info, text);
}
void Log::warn(std::string_view text) {
  if (general_) write(Level::Warn, text);
}
void Log::error(std::string_view text) { write(Level::Error, text); }

void Log::audioGrid(std::string_view text) {
  if (DEBUG_AUDIOGRID) write(Level::Info, text);
}
void Log::water(std::string_view text) {
  if (DEBUG_AUDIOGRID && DEBUG_WATER) write(Level::Info, text);
}
void Log::simulator(std::string_view text) {
  if (DEBUG_SIMULATOR) write(Level::Info, text);
}

void Log::enableDebugLogging() {
  general_ = true;
  info("\xE2\x9C\x85 Debug logging re-enabled");
}

}  // namespace tival
