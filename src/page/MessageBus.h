#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "util/Json.h"

namespace tival {

class Scheduler;

// The in-page message bridge between the editor and the simulator.
//
// A message is a JSON object with a text `type` and, as its kind needs,
// `source`, `target`, `data` and further fields. `post` delivers a message
// with a non-empty `type` to every listener in registration order before it
// returns (a listener posting again sees that message handled first). A
// listener that throws is reported and the others still run. Anything
// without a `type` goes to the asynchronous window-message listeners on the
// next turn of the scheduler, never synchronously.
class MessageBus {
 public:
  using Listener = std::function<void(const Json& message)>;
  using ListenerId = std::uint64_t;
  using ErrorReporter = std::function<void(const std::string& description)>;

  explicit MessageBus(Scheduler* scheduler = nullptr) : scheduler_(scheduler) {}

  ListenerId addListener(Listener listener);
  // Listeners of the platform's ordinary (asynchronous) window messaging.
  ListenerId addWindowMessageListener(Listener listener);
  void removeListener(ListenerId id);

  void post(const Json& message);

  // Where listener failures go (the global error handler); logs by default.
  void setErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }

  static bool hasType(const Json& message);

 private:
  struct Entry {
    ListenerId id;
    Listener listener;
    bool windowMessages;
  };
  void deliver(const Json& message, bool windowMessages);

  Scheduler* scheduler_;
  ListenerId nextId_ = 1;
  std::vector<Entry> listeners_;
  ErrorReporter reportError_;
};

}  // namespace tival
