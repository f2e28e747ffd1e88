/*
 * Runs callbacks so that an exception ends in a report instead of leaving them. guard and
 * guardTask share runInside and differ in the reporter they pass: both reporters log the error,
 * leave a breadcrumb and show each distinct message once, but only the one for guard also tries
 * memory recovery. The hooks and the set of shown texts are process-wide and protected by one
 * mutex, which is released before a hook is called.
 */
#include "util/ErrorBoundary.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>
#include <set>

#include "util/CrashLogger.h"
#include "util/Log.h"

namespace tival {
namespace {

// The boundary is process-wide like the event loop and the pool it guards.
std::mutex& boundaryMutex() {
  // Built on first use, like the two statics below, so a report made during static initialization
  // still finds it. Code that touches hooks() or shownTexts() holds this mutex.
  static std::mutex m;
  return m;
}
ErrorBoundary::Hooks& hooks() {
  static ErrorBoundary::Hooks h;
  return h;
}
std::set<std::string>& shownTexts() {
  static std::set<std::string> s;
  return s;
}

// Recognizes std::bad_alloc by type, as its text need not contain the word; for other exceptions
// the message decides, in any letter case, so "Out of Memory" counts.
bool mentionsMemory(std::exception_ptr error, const std::string& message) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
  }
  std::string lower = message;
  // Taken as unsigned char because std::tolower is undefined for negative values, which the bytes
  // of UTF-8 text can be where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("memory") != std::string::npos;
}

void showOnce(const std::string& message) {
  std::function<void(const std::string&)> show;
  {
    std::lock_guard lock(boundaryMutex());
    // The text is recorded even when no show hook is set, so a hook set later does not get it
    // until resetShown.
    if (!shownTexts().insert(message).second) return;
    // Copied so that it can run without the lock; a hook that calls setHooks or causes another
    // report would otherwise deadlock.
    show = hooks().show;
  }
  if (show) show(ErrorBoundary::userText(message));
}

}  // namespace

// Replaces the whole set, so a hook left empty in `h` is switched off.
void ErrorBoundary::setHooks(Hooks h) {
  std::lock_guard lock(boundaryMutex());
  hooks() = std::move(h);
}

void ErrorBoundary::resetShown() {
  std::lock_guard lock(boundaryMutex());
  shownTexts().clear();
}

// Handles a null pointer and exceptions not derived from std::exception alike, with a fixed text.
std::string ErrorBoundary::describe(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

std::string ErrorBoundary::userText(const std::string& message) {
  return "\xF0\x9F\x9A\xA8 Something went wrong and was stopped: " + message +
         "\nYour show is unchanged. Consider saving and reloading.";
}

void ErrorBoundary::reportUncaught(const char* where, std::exception_ptr error) {
  const std::string message = describe(error);
  Log::error(std::string("\xF0\x9F\x9A\xA8 GLOBAL ERROR CAUGHT: ") + message + " (in " + where + ")");
  breadcrumb("ERROR", "GlobalError", [&] {
    return Json{{"message", "Uncaught " + message}, {"error", message}, {"where", where}};
  });
  // Recovery runs for each such error, also when its message was shown before, and comes ahead of
  // the message to the user.
  if (mentionsMemory(error, message)) {
    Log::error("\xF0\x9F\x92\xBE Memory error detected, attempting recovery...");
    std::function<void()> memoryError;
    {
      std::lock_guard lock(boundaryMutex());
      memoryError = hooks().memoryError;
    }
    if (memoryError) memoryError();
  }
  showOnce(message);
}

void ErrorBoundary::reportAsyncFailure(const char* where, std::exception_ptr error) {
  const std::string reason = describe(error);
  Log::error(std::string("\xF0\x9F\x9A\xA8 UNHANDLED PROMISE REJECTION: ") + reason + " (in " + where + ")");
  breadcrumb("ERROR", "UnhandledRejection", [&] { return Json{{"reason", reason}, {"where", where}}; });
  showOnce(reason);
}

namespace {

// Returns true when the body finished and false when it threw. The catch takes exceptions of any
// type, and the reporter runs inside it, while the exception is still current.
bool runInside(const char* where, const std::function<void()>& body,
               void (*report)(const char*, std::exception_ptr)) {
  try {
    body();
    return true;
  } catch (...) {
    report(where, std::current_exception());
    return false;
  }
}

}  // namespace

bool ErrorBoundary::guard(const char* where, const std::function<void()>& body) {
  return runInside(where, body, &ErrorBoundary::reportUncaught);
}

bool ErrorBoundary::guardTask(const char* where, const std::function<void()>& body) {
  return runInside(where, body, &ErrorBoundary::reportAsyncFailure);
}

}  // namespace tival
