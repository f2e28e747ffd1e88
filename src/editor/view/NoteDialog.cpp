#include "editor/view/NoteDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tival {

NoteDialog* NoteDialog::current(QWidget* window) {
  if (!window) return nullptr;
  for (auto* d : window->findChildren<NoteDialog*>(Qt::FindDirectChildrenOnly))
    if (!d->finished_) return d;
  return nullptr;
}

NoteDialog* NoteDialog::open(QWidget* window, Accepted accepted) {
  if (NoteDialog* old = current(window)) old->reject();
  auto* dialog = new NoteDialog(window, std::move(accepted));
  dialog->show();
  dialog->raise();
  dialog->field_->setFocus();
  return dialog;
}

NoteDialog::NoteDialog(QWidget* window, Accepted accepted) : QFrame(window), accepted_(std::move(accepted)) {
  setObjectName("noteDialog");
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(
      "#noteDialog{background:#1f1f1f;border:2px solid white;border-radius:6px;}"
      "QLabel{color:white;font-size:13px;}"
      "QLineEdit{background:#2b2b2b;color:white;border:1px solid #555;border-radius:4px;padding:4px;}"
      "QPushButton{color:white;background:#444;border:none;border-radius:4px;padding:6px 16px;}"
      "QPushButton#noteOk{background:#005493;}");
  window->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(10);
  layout->addWidget(new QLabel(QStringLiteral("Enter note (max 50 chars)"), this));
  field_ = new QLineEdit(this);
  field_->setMaxLength(MAX_CHARS);
  field_->setPlaceholderText(QStringLiteral("Type your note..."));
  field_->installEventFilter(this);
  layout->addWidget(field_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName("noteOk");
  for (QPushButton* b : {cancel_, ok_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &NoteDialog::reject);
  connect(ok_, &QPushButton::clicked, this, &NoteDialog::accept);
  connect(field_, &QLineEdit::returnPressed, this, &NoteDialog::accept);
  setFixedWidth(WIDTH_PX);
  adjustSize();
  centre();
}

void NoteDialog::centre() {
  if (!parentWidget()) return;
  QRect r = geometry();
  r.moveCenter(parentWidget()->rect().center());
  setGeometry(r);
}

void NoteDialog::finish() {
  finished_ = true;
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  close();  // deletes on close
}

void NoteDialog::accept() {
  if (finished_) return;
  const std::string text = field_->text().toStdString();
  Accepted accepted = std::move(accepted_);
  finish();
  if (accepted) accepted(text);
}

void NoteDialog::reject() {
  if (!finished_) finish();
}

void NoteDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) reject();
  else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) accept();
  event->accept();  // keys stop here: the window's shortcuts never see them
}

bool NoteDialog::eventFilter(QObject* watched, QEvent* event) {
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
  if (watched == parentWidget() && event->type() == QEvent::Resize) centre();
  return QFrame::eventFilter(watched, event);
}

}  // namespace tival
