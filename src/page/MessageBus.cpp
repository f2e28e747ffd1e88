/*
 * Hands JSON messages to registered listeners along an immediate and a queued path. post chooses
 * the path by hasType, and both end in deliver, which picks the matching entries by their flag.
 * Both kinds of listener share one list and one id counter, so removeListener needs only the id.
 */
#include "page/MessageBus.h"

#include <exception>

#include "ports/Scheduler.h"
#include "util/Log.h"

namespace tival {

MessageBus::ListenerId MessageBus::addListener(Listener listener) {
  listeners_.push_back({nextId_, std::move(listener), false});
  return nextId_++;
}

MessageBus::ListenerId MessageBus::addWindowMessageListener(Listener listener) {
  listeners_.push_back({nextId_, std::move(listener), true});
  return nextId_++;
}

void MessageBus::removeListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

bool MessageBus::hasType(const Json& message) {
  if (!message.is_object()) return false;
  auto it = message.find("type");
  // The order matters: get_ref throws when the value is not a string.
  return it != message.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

void MessageBus::post(const Json& message) {
  if (hasType(message)) {
    deliver(message, false);
    return;
  }
  if (!scheduler_) return;  // no window messaging without an event loop
  // The message is captured by copy because the caller's object may be gone when this runs; the
  // bus itself must still exist then.
  scheduler_->singleShot(0, [this, message] { deliver(message, true); });
}

void MessageBus::deliver(const Json& message, bool windowMessages) {
  // Copy the listener list: a listener may register or remove listeners, and
  // nested posts must not invalidate this pass.
  const std::vector<Entry> snapshot = listeners_;
  // A listener removed during the pass still receives this message, and one added waits for the
  // next.
  for (const Entry& entry : snapshot) {
    if (entry.windowMessages != windowMessages) continue;
    try {
      entry.listener(message);
    } catch (const std::exception& e) {
      const std::string text = std::string("Message listener failed: ") + e.what();
      if (reportError_) reportError_(text);
      else Log::error(text);
    } catch (...) {
      const std::string text = "Message listener failed: unknown error";
      if (reportError_) reportError_(text);
      else Log::error(text);
    }
  }
}

}  // namespace tival
