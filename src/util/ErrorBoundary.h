#pragma once
#include <exception>
#include <functional>
#include <string>

namespace tival {

// The top-level error boundary: every event handler, timer and background
// task runs inside it (the application's event delivery and the background
// pool's task wrapper call it), so an error no module caught is written
// down, recorded as a breadcrumb, shown to the user once and never ends the
// program. The show is untouched by such an error: an edit that did not
// commit puts its cells back as its transaction unwinds.
class ErrorBoundary {
 public:
  struct Hooks {
    // Shows a message to the user (called once per distinct error text; the
    // hook itself takes it to the UI thread).
    std::function<void(const std::string& text)> show;
    // An error about memory: stop what keeps allocating (the recovery autosave).
    std::function<void()> memoryError;
  };

  static void setHooks(Hooks hooks);

  // Runs `body` on the caller's thread; an error it throws is reported as an
  // uncaught error of `where`. Returns whether the body ended normally.
  static bool guard(const char* where, const std::function<void()>& body);
  // The same for work of the background pool, reported as an unhandled
  // asynchronous failure.
  static bool guardTask(const char* where, const std::function<void()>& body);

  static void reportUncaught(const char* where, std::exception_ptr error);
  static void reportAsyncFailure(const char* where, std::exception_ptr error);

  // The message of an error: its `what()`, or "unknown error".
  static std::string describe(std::exception_ptr error);
  // The text shown to the user for an error of `where`.
  static std::string userText(const std::string& message);
  // Forgets which errors were shown (a new page, tests).
  static void resetShown();
};

}  // namespace tival
