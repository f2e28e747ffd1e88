/*
 * Runs a floating list of buttons from the enter and leave events of a toolbar button and of the
 * list itself. Entering the button opens the list, leaving either one starts the close timer, and
 * entering either one stops it. The timer id is 0 while no close is pending.
 */
#include "app/view/HoverDropdown.h"

#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tival {

HoverDropdown::HoverDropdown(QToolButton* button, QWidget* window, Scheduler& scheduler)
    : QFrame(window), button_(button), scheduler_(scheduler) {
  setObjectName("hoverDropdown");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#hoverDropdown{background:#1e293b;border:1px solid #334155;border-radius:6px;}"
                "QPushButton{color:#e2e8f0;background:transparent;border:none;text-align:left;padding:5px 14px;"
                "font-size:12px;} QPushButton:hover{background:#334155;}"
                "QPushButton[highlighted=\"true\"]{background:#3b82f6;color:white;}"
                "QFrame#dropdownRule{background:#334155;max-height:1px;}");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(0);
  button_->installEventFilter(this);
  installEventFilter(this);
  // ControlPanel makes its buttons disabled, so having a dropdown is what enables this one.
  button_->setEnabled(true);
  hide();
}

QPushButton* HoverDropdown::addItem(const QString& text, std::function<void()> action) {
  auto* b = new QPushButton(text, this);
  b->setCursor(Qt::PointingHandCursor);
  connect(b, &QPushButton::clicked, this, [this, action] {
    // Hidden first, so that a dialog opened by the action does not appear with the list still
    // open.
    close();
    if (action) action();
  });
  layout()->addWidget(b);
  items_.push_back({b, text});
  return b;
}

void HoverDropdown::addSeparator() {
  auto* rule = new QFrame(this);
  rule->setObjectName("dropdownRule");
  rule->setFixedHeight(1);
  layout()->addWidget(rule);
}

QPushButton* HoverDropdown::item(const QString& text) const {
  for (const Item& i : items_)
    if (i.text == text) return i.button;
  return nullptr;
}

// Builds the label from the stored text and not from the button's own, so marking twice does not
// add two ticks.
void HoverDropdown::setMarked(QPushButton* item, bool marked) {
  for (const Item& i : items_)
    if (i.button == item) item->setText(marked ? QString::fromUtf8("\xE2\x9C\x93 ") + i.text : i.text);
}

void HoverDropdown::setHighlighted(QPushButton* item, bool on) {
  item->setProperty("highlighted", on);
  // Qt does not apply a property selector again when the property changes; polishing anew does
  // that.
  item->style()->unpolish(item);
  item->style()->polish(item);
}

void HoverDropdown::open() {
  stopCloseTimer();
  // Comes after the timer is stopped, so returning to the button in time keeps an open list open.
  if (!isHidden()) return;
  adjustSize();
  QWidget* window = parentWidget();
  QPoint p = button_->mapTo(window, QPoint(0, button_->height()));
  // Keeps the right edge inside the window: at width 1000, a 150 wide list under a button at 900
  // moves to 850.
  p.setX(std::min(p.x(), window->width() - width()));
  move(p);
  show();
  raise();
}

HoverDropdown::~HoverDropdown() { stopCloseTimer(); }

void HoverDropdown::startCloseTimer() {
  stopCloseTimer();
  closeTimer_ = scheduler_.singleShot(CLOSE_DELAY_MS, [this] {
    closeTimer_ = 0;
    close();
  });
}

void HoverDropdown::stopCloseTimer() {
  if (closeTimer_) scheduler_.cancel(closeTimer_);
  closeTimer_ = 0;
}

void HoverDropdown::close() {
  stopCloseTimer();
  hide();
}

bool HoverDropdown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button_ || watched == this) {
    if (event->type() == QEvent::Enter) {
      if (watched == button_) open();
      else stopCloseTimer();
    } else if (event->type() == QEvent::Leave) {
      if (!isHidden()) startCloseTimer();
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace tival
