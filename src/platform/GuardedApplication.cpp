/*
 * Wraps Qt's event delivery in a catch-all that hands the current exception to ErrorBoundary and
 * returns false.
 */
#include "platform/GuardedApplication.h"

#include "util/ErrorBoundary.h"

namespace tival {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ErrorBoundary::reportUncaught("event handler", std::current_exception());
    return false;
  }
}

}  // namespace tival
