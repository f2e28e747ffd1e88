#pragma once
#include <QApplication>

namespace tival {

// The application whose event delivery is the program's top-level error
// boundary: an error thrown by any event handler, timer or queued call is
// reported by ErrorBoundary and the event counts as not handled, instead of
// unwinding through the event loop and ending the program.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace tival
