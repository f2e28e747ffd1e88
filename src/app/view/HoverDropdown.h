#pragma once
#include "ports/Scheduler.h"
#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QToolButton;
class QPushButton;

namespace tival {

// A toolbar dropdown that opens while the pointer is over its button and
// closes 200 ms after the pointer has left both the button and the list
// (coming back in time keeps it open). Choosing an item closes it at once.
class HoverDropdown : public QFrame {
  Q_OBJECT
 public:
  static constexpr int CLOSE_DELAY_MS = 200;

  // The close delay runs on `scheduler` (the page's timers).
  HoverDropdown(QToolButton* button, QWidget* window, Scheduler& scheduler);
  ~HoverDropdown() override;

  // Adds an item; returns its button (for tests and for marks).
  QPushButton* addItem(const QString& text, std::function<void()> action);
  void addSeparator();
  // Shows "✓ " before the marked item's text.
  void setMarked(QPushButton* item, bool marked);
  // Gives the item the highlighted background ("#3b82f6") instead of a mark.
  void setHighlighted(QPushButton* item, bool on);
  QPushButton* item(const QString& text) const;

  void open();
  void close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    QPushButton* button;
    QString text;
  };
  void startCloseTimer();
  void stopCloseTimer();

  QToolButton* button_;
  Scheduler& scheduler_;
  Scheduler::TimerId closeTimer_ = 0;
  std::vector<Item> items_;
};

}  // namespace tival
