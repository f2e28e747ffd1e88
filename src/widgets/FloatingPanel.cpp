/*
 * Builds a panel from a header and a body and lets the mouse drag it by the header. The header and
 * title pass their mouse events through eventFilter(), where a left press records the grab point,
 * moves shift the panel, and the release refits, clamps and reports it. Positions are in the
 * parent's coordinates.
 */
#include "widgets/FloatingPanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tival {

FloatingPanel::FloatingPanel(const QString& title, bool closeButton, QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  headerWidget_ = new QWidget(this);
  headerWidget_->setObjectName("floatingPanelHeader");
  headerWidget_->setCursor(Qt::OpenHandCursor);
  header_ = new QHBoxLayout(headerWidget_);
  header_->setContentsMargins(8, 4, 4, 4);
  title_ = new QLabel(title, headerWidget_);
  title_->setObjectName("floatingPanelTitle");
  header_->addWidget(title_, 1);
  if (closeButton) {
    auto* close = new QPushButton(QString::fromUtf8("\xC3\x97"), headerWidget_);
    close->setObjectName("floatingPanelClose");
    close->setFixedSize(20, 20);
    close->setCursor(Qt::ArrowCursor);
    connect(close, &QPushButton::clicked, this, &FloatingPanel::closeRequested);
    header_->addWidget(close);
  }
  outer->addWidget(headerWidget_);
  auto* bodyWidget = new QWidget(this);
  body_ = new QVBoxLayout(bodyWidget);
  body_->setContentsMargins(8, 6, 8, 8);
  outer->addWidget(bodyWidget, 1);
  // The title stretches across the header and receives presses itself, so both are watched. The
  // close button is not, and keeps its own clicks.
  headerWidget_->installEventFilter(this);
  title_->installEventFilter(this);
  // placeAt() moves and raises the panel but does not show it, so callers do that themselves.
  hide();
}

// The order matters for a panel larger than the area: 300 wide in 200 gives -100, which the second
// step turns into 0, keeping the left edge visible.
QPoint FloatingPanel::clampInside(QPoint p, QSize panel, QSize area) {
  int x = std::min(p.x(), area.width() - panel.width());
  int y = std::min(p.y(), area.height() - panel.height());
  return {std::max(0, x), std::max(0, y)};
}

void FloatingPanel::fitToContents() {
  // Inner layouts first: their new size hints feed the outer one at once
  // instead of at the next event loop pass.
  if (body_) body_->activate();
  if (layout()) layout()->activate();
  adjustSize();
}

void FloatingPanel::placeAt(QPoint topLeft) {
  fitToContents();
  const QSize area = parentWidget() ? parentWidget()->size() : QSize(width(), height());
  move(clampInside(topLeft, size(), area));
  raise();
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != headerWidget_ && watched != title_) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      dragging_ = true;
      // Screen and parent coordinates differ by a constant, so no mapping is needed: pressed at
      // 500 with the panel at 100 gives 400, and a move to 530 puts it at 130.
      grabOffset_ = e->globalPosition().toPoint() - pos();
      raise();
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging_) break;
      auto* e = static_cast<QMouseEvent*>(event);
      move(e->globalPosition().toPoint() - grabOffset_);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!dragging_) break;
      dragging_ = false;
      // A press and release without movement also comes through here and is reported.
      fitToContents();
      const QSize area = parentWidget() ? parentWidget()->size() : size();
      move(clampInside(pos(), size(), area));
      if (onMoved_) onMoved_(pos());
      return true;
    }
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace tival
