#pragma once
#include <optional>
#include <string>

class QObject;

namespace tival {

// A GET for background threads: the transfer runs through HttpFetch on
// `context`'s (UI) thread while the calling thread waits for its body.
// Nothing on failure, `error` then says why; called on `context`'s own
// thread it refuses at once instead of waiting for itself.
std::optional<std::string> fetchWaiting(QObject* context, const std::string& address, std::string* error);

}  // namespace tival
