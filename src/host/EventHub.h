#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "util/Json.h"

namespace tival {

// The host's broadcast event channel: `emitEvent` hands an event name and its JSON
// payload to every listener of that name. Commands emit from the background
// pool; listeners that touch UI state must hop to the UI thread themselves
// (the application installs a dispatcher for that).
class EventHub {
 public:
  using Listener = std::function<void(const std::string& event, const Json& payload)>;
  using ListenerId = std::uint64_t;
  // Decides where listeners run; the default runs them on the emitting thread.
  using Dispatcher = std::function<void(std::function<void()>)>;

  ListenerId listen(const std::string& event, Listener listener);
  void unlisten(ListenerId id);
  void setDispatcher(Dispatcher dispatcher);

  // Throws std::runtime_error when the event cannot be broadcast (an empty
  // or malformed event name).
  void emitEvent(const std::string& event, const Json& payload);

  static bool isValidEventName(const std::string& event);

 private:
  struct Entry {
    ListenerId id;
    std::string event;
    Listener listener;
  };
  std::mutex mutex_;
  ListenerId nextId_ = 1;
  std::vector<Entry> listeners_;
  Dispatcher dispatcher_;
};

}  // namespace tival
