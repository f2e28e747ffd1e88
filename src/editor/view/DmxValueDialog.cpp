#include "editor/view/DmxValueDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tival {

DmxValueDialog* DmxValueDialog::current(QWidget* window) {
  if (!window) return nullptr;
  for (auto* d : window->findChildren<DmxValueDialog*>(Qt::FindDirectChildrenOnly))
    if (!d->finished_) return d;
  return nullptr;
}

DmxValueDialog* DmxValueDialog::open(QWidget* window, const QString& currentText, Accepted accepted) {
  if (DmxValueDialog* old = current(window)) old->reject();
  auto* dialog = new DmxValueDialog(window, currentText, std::move(accepted));
  dialog->show();
  dialog->raise();
  dialog->field_->setFocus();
  dialog->field_->selectAll();
  return dialog;
}

DmxValueDialog::DmxValueDialog(QWidget* window, const QString& currentText, Accepted accepted)
    : QWidget(window), accepted_(std::move(accepted)) {
  setObjectName("dmxValueDialog");
  setAttribute(Qt::WA_DeleteOnClose);
  setGeometry(window->rect());
  window->installEventFilter(this);

  panel_ = new QWidget(this);
  panel_->setObjectName("dmxValuePanel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(
      "#dmxValuePanel{background:#1f1f1f;border:2px solid white;border-radius:6px;}"
      "QLabel{color:white;font-size:14px;font-weight:bold;}"
      "QLineEdit{background:#2b2b2b;color:white;border:1px solid #555;border-radius:4px;padding:4px;"
      "font-size:14px;}"
      "QPushButton{color:white;background:#444;border:none;border-radius:4px;padding:6px 16px;}"
      "QPushButton#dmxOk{background:#7B1FA2;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(12);
  layout->addWidget(new QLabel(QStringLiteral("Enter DMX Value"), panel_));
  field_ = new QLineEdit(currentText, panel_);
  field_->setPlaceholderText(QStringLiteral("0-255"));
  field_->installEventFilter(this);
  layout->addWidget(field_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
  ok_ = new QPushButton(QStringLiteral("OK"), panel_);
  ok_->setObjectName("dmxOk");
  for (QPushButton* b : {cancel_, ok_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &DmxValueDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &DmxValueDialog::accept);
  connect(field_, &QLineEdit::returnPressed, this, &DmxValueDialog::accept);

  panel_->setFixedWidth(260);
  panel_->adjustSize();
  QRect r = panel_->geometry();
  r.moveCenter(rect().center());
  panel_->setGeometry(r);
}

void DmxValueDialog::finish() {
  finished_ = true;
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  close();  // deletes on close
}

void DmxValueDialog::accept() {
  if (finished_) return;
  const std::string text = field_->text().toStdString();
  Accepted accepted = std::move(accepted_);
  finish();
  if (accepted) accepted(text);
}

void DmxValueDialog::reject() {
  if (!finished_) finish();
}

void DmxValueDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.6 * 255)));
}

void DmxValueDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) reject();
  else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
  event->accept();  // keys stop here: the window's shortcuts never see them
}

void DmxValueDialog::mousePressEvent(QMouseEvent* event) {
  if (!panel_->geometry().contains(event->position().toPoint())) reject();
  event->accept();
}

bool DmxValueDialog::eventFilter(QObject* watched, QEvent* event) {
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
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    QRect r = panel_->geometry();
    r.moveCenter(rect().center());
    panel_->setGeometry(r);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
