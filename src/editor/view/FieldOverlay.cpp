/*
 * Builds the panel and leads Enter, Escape, the two buttons and backdrop clicks to accept() or
 * reject(), which both close through finish(). Input arrives by two routes: the overlay's own
 * event handlers, and an event filter on the text field and the parent window. The finished_ flag
 * lets only the first outcome count.
 */
#include "editor/view/FieldOverlay.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tival {

FieldOverlay::FieldOverlay(QWidget* window, const Look& look, const QString& text, Accepted accepted)
    : QWidget(window), backdrop_(look.backdrop), accepted_(std::move(accepted)) {
  setObjectName(look.objectName);
  setAttribute(Qt::WA_DeleteOnClose);
  window->installEventFilter(this);

  // Without a backdrop the overlay is its own panel, so the style selector and place() work on
  // panel_ in both cases.
  panel_ = backdrop_ ? new QWidget(this) : this;
  const QString panelName = backdrop_ ? QString::fromUtf8(look.objectName) + "Panel" : objectName();
  panel_->setObjectName(panelName);
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(QString("#%1{background:#1f1f1f;border:2px solid white;border-radius:6px;}"
                                "QLabel{color:white;font-size:14px;font-weight:bold;}"
                                "QLineEdit{background:#2b2b2b;color:white;border:1px solid #555;border-radius:4px;"
                                "padding:4px;font-size:14px;}"
                                "QPushButton{color:white;background:#444;border:none;border-radius:4px;"
                                "padding:6px 16px;} QPushButton#overlayOk{background:%2;}")
                            .arg(panelName, look.okColour));
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(look.margin, look.margin, look.margin, look.margin);
  layout->setSpacing(10);
  layout->addWidget(new QLabel(look.title, panel_));
  field_ = new QLineEdit(text, panel_);
  field_->setPlaceholderText(look.placeholder);
  field_->installEventFilter(this);
  layout->addWidget(field_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
  ok_ = new QPushButton(QStringLiteral("OK"), panel_);
  ok_->setObjectName("overlayOk");
  for (QPushButton* b : {cancel_, ok_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &FieldOverlay::reject);
  connect(ok_, &QPushButton::clicked, this, &FieldOverlay::accept);
  connect(field_, &QLineEdit::returnPressed, this, &FieldOverlay::accept);
  panel_->setFixedWidth(look.panelWidth);
  panel_->adjustSize();
  place();
}

void FieldOverlay::place() {
  if (!parentWidget()) return;
  const QRect area = parentWidget()->rect();
  if (backdrop_) setGeometry(area);
  QRect r = panel_->geometry();
  // The panel's coordinates are the overlay's with a backdrop, the window's without. In a window
  // 1000 pixels wide, a panel of 260 starts near x = 370.
  r.moveCenter(backdrop_ ? rect().center() : area.center());
  panel_->setGeometry(r);
}

void FieldOverlay::finish() {
  // Deletion comes later than close(), so until then this flag keeps openOver() from returning a
  // closed dialog.
  finished_ = true;
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  close();  // deletes on close
}

void FieldOverlay::accept() {
  // Enter in the field can get here twice, through returnPressed and again through keyPressEvent
  // if the key is passed on.
  if (finished_) return;
  const std::string text = field_->text().toStdString();
  if (!acceptable(text)) return;
  // The callback is taken out and run after the close, so it may open another dialog without
  // finding this one.
  Accepted accepted = std::move(accepted_);
  finish();
  if (accepted) accepted(text);
}

void FieldOverlay::reject() {
  if (!finished_) finish();
}

void FieldOverlay::paintEvent(QPaintEvent* event) {
  if (!backdrop_) return QWidget::paintEvent(event);
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
}

void FieldOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) reject();
  else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
  event->accept();  // keys stop here: the window's shortcuts never see them
}

void FieldOverlay::mousePressEvent(QMouseEvent* event) {
  if (backdrop_ && !panel_->geometry().contains(event->position().toPoint())) reject();
  event->accept();
}

bool FieldOverlay::eventFilter(QObject* watched, QEvent* event) {
  // Once this event is accepted, Qt delivers the key as an ordinary key press instead of matching
  // shortcuts.
  if (watched == field_ && event->type() == QEvent::ShortcutOverride) {
    // Claim every key for the field, so no window shortcut fires while typing.
    event->accept();
    return false;
  }
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    reject();
    return true;
  }
  // The window's resize is only observed here, not consumed, so the window still handles it.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
