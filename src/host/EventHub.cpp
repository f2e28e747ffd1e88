/*
 * Keeps listeners by event name and delivers each emitted event to those that match. One mutex
 * guards the list, the ids and the dispatcher; emitEvent() copies what it needs under the lock and
 * makes its calls after releasing it, so a listener may itself listen, unlisten or emit.
 */
#include "host/EventHub.h"

#include <stdexcept>

namespace tival {

EventHub::ListenerId EventHub::listen(const std::string& event, Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back({nextId_, event, std::move(listener)});
  return nextId_++;
}

// An emit that has already copied its targets can still call the removed listener.
void EventHub::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void EventHub::setDispatcher(Dispatcher dispatcher) {
  std::lock_guard lock(mutex_);
  dispatcher_ = std::move(dispatcher);
}

// Accepts "gpu/step:done"; refuses an empty name or "a b".
bool EventHub::isValidEventName(const std::string& event) {
  if (event.empty()) return false;
  for (char c : event) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void EventHub::emitEvent(const std::string& event, const Json& payload) {
  if (!isValidEventName(event)) throw std::runtime_error("invalid event name '" + event + "'");
  std::vector<Listener> targets;
  Dispatcher dispatcher;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : listeners_)
      if (e.event == event) targets.push_back(e.listener);
    dispatcher = dispatcher_;
  }
  for (auto& listener : targets) {
    // The closure holds its own copies, so a dispatcher may run it after emitEvent() has returned.
    if (dispatcher) dispatcher([listener, event, payload] { listener(event, payload); });
    else listener(event, payload);
  }
}

}  // namespace tival
