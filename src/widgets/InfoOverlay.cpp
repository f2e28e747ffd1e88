/*
 * Lays out a styled panel with a title row and an empty body layout for subclasses to fill, and
 * shows it centred over the window. present() comes after the contents are in place, since it
 * sizes the panel from them; closing goes through the base class's dismiss().
 */
#include "widgets/InfoOverlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tival {

InfoOverlay::InfoOverlay(QWidget* window, const QString& objectName, const QString& title, int panelWidthPx)
    : WindowOverlay(window, 0.6) {
  setObjectName(objectName);
  panel_ = new QFrame(this);
  panel_->setObjectName(objectName + "Panel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(QString("#%1{background:#1e293b;border:1px solid #475569;border-radius:10px;}"
                                "QLabel{color:#e2e8f0;font-size:13px;}"
                                "QPushButton{color:white;background:#334155;border:none;border-radius:5px;"
                                "padding:6px 14px;}")
                            .arg(panel_->objectName()));
  panel_->setFixedWidth(panelWidthPx);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(20, 14, 20, 18);
  layout->setSpacing(10);
  auto* header = new QHBoxLayout();
  title_ = new QLabel(title, panel_);
  title_->setObjectName("overlayTitle");
  title_->setStyleSheet("font-size:17px;font-weight:bold;");
  close_ = new QPushButton(QString::fromUtf8("\xC3\x97"), panel_);
  close_->setObjectName("overlayClose");
  close_->setStyleSheet("background:transparent;font-size:20px;padding:0 6px;");
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &WindowOverlay::dismiss);
  header->addWidget(title_, 1);
  header->addWidget(close_);
  layout->addLayout(header);
  body_ = new QVBoxLayout();
  body_->setSpacing(8);
  layout->addLayout(body_);
  setPanel(panel_);
}

void InfoOverlay::present() {
  // Sizing comes before placing, because placePanel() starts from the panel's current geometry.
  panel_->adjustSize();
  placePanel();
  show();
  raise();
  setFocus();
}

void InfoOverlay::placePanel() {
  QRect r = panel_->geometry();
  // The height follows the contents while the width never shrinks: a hint of 380 × 210 with a
  // current width of 420 gives 420 × 210.
  r.setSize(panel_->sizeHint().expandedTo(QSize(panel_->width(), 0)));
  r.moveCenter(rect().center());
  panel_->setGeometry(r);
}

void InfoOverlay::keyPressEvent(QKeyEvent* event) {
  // Closing defers the deletion to the event loop, so the event can still be accepted afterwards.
  if (event->key() == Qt::Key_Escape) dismiss();
  event->accept();  // the window's shortcuts stay quiet while it is open
}

}  // namespace tival
