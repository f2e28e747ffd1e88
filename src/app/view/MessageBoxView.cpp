/*
 * Covers the parent widget with a dark veil and a centred panel, and reports the user's choice to
 * controller_. A request enters through present, which refills the panel, rebuilds the buttons and
 * shows the box. Button clicks, Return in the field and keys reaching the veil all go to the
 * controller. None of these handlers hides the box itself; that happens in dismiss.
 */
#include "app/view/MessageBoxView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tival {

MessageBoxView::MessageBoxView(QWidget* parent) : QWidget(parent), controller_(*this) {
  setObjectName("messageBox");
  // An explicit hide keeps the box from appearing along with its parent.
  hide();
  // The parent must not be null; its resizes are watched so that the veil can follow them.
  parent->installEventFilter(this);
  panel_ = new QWidget(this);
  panel_->setObjectName("messageBoxPanel");
  panel_->setStyleSheet(
      "#messageBoxPanel{background:#1e293b;border-radius:8px;}"
      "QLabel#messageBoxTitle{color:#60a5fa;font-size:16px;font-weight:bold;}"
      "QLabel#messageBoxText{color:#e2e8f0;font-size:14px;}"
      "QLineEdit{background:#0f172a;color:#e2e8f0;border:1px solid #334155;border-radius:4px;padding:4px;}"
      "QPushButton{color:#e2e8f0;background:rgba(148,163,184,0.2);border:none;border-radius:4px;"
      "padding:6px 16px;font-size:13px;}"
      "QPushButton[primary=\"true\"]{background:#3b82f6;color:white;}"
      "QPushButton:focus{outline:none;border:1px solid #93c5fd;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(12);
  title_ = new QLabel(panel_);
  title_->setObjectName("messageBoxTitle");
  message_ = new QLabel(panel_);
  message_->setObjectName("messageBoxText");
  message_->setWordWrap(true);
  // Markup characters in a message are shown as typed, not rendered.
  message_->setTextFormat(Qt::PlainText);
  field_ = new QLineEdit(panel_);
  buttonRow_ = new QHBoxLayout();
  buttonRow_->addStretch(1);
  layout->addWidget(title_);
  layout->addWidget(message_);
  layout->addWidget(field_);
  layout->addLayout(buttonRow_);
  connect(field_, &QLineEdit::returnPressed, this, [this] { controller_.acceptDefault(field_->text().toStdString()); });
}

void MessageBoxView::present(const MessageBoxRequest& request) {
  title_->setText(QString::fromStdString(request.title));
  message_->setText(QString::fromStdString(request.message));
  field_->setVisible(request.hasField);
  field_->setText(QString::fromStdString(request.fieldDefault));
  qDeleteAll(buttons_);
  buttons_.clear();
  for (std::size_t i = 0; i < request.buttons.size(); ++i) {
    auto* b = new QPushButton(QString::fromStdString(request.buttons[i]), panel_);
    // The first button is the primary one; the property is set before the button is shown, so the
    // style sheet's primary rule matches it.
    b->setProperty("primary", i == 0);
    b->setAutoDefault(false);
    // The index is captured by value, because the click comes after the loop has ended.
    connect(b, &QPushButton::clicked, this, [this, i] { controller_.answer(i, field_->text().toStdString()); });
    buttonRow_->addWidget(b);
    buttons_ << b;
  }
  // Parent resizes are ignored while the box is hidden, so its geometry is brought up to date
  // here.
  setGeometry(parentWidget()->rect());
  layoutPanel();
  show();
  raise();
  // Focus moves in once the box has settled on screen.
  const bool hasField = request.hasField;
  QTimer::singleShot(100, this, [this, hasField] {
    // The box may have been dismissed during the 100 ms wait.
    if (!isVisible()) return;
    if (hasField) {
      field_->setFocus();
      field_->selectAll();
    } else if (!buttons_.isEmpty()) {
      buttons_.first()->setFocus();
    }
  });
}

void MessageBoxView::dismiss() { hide(); }

void MessageBoxView::layoutPanel() {
  // The 48 covers the panel's left and right margins of 24 each. Text 400 px wide gives 448, 100
  // px is raised to 300, and 600 px is held at 500, where the message wraps.
  const int w = std::clamp(message_->fontMetrics().horizontalAdvance(message_->text()) + 48, 300, 500);
  panel_->setFixedWidth(w);
  panel_->adjustSize();
  QRect r = panel_->geometry();
  r.moveCenter(rect().center());
  panel_->setGeometry(r);
}

void MessageBoxView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.7 * 255)));
}

void MessageBoxView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    controller_.escape();
    return;
  }
  // Return in the field is left out here because the returnPressed connection answers it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !field_->hasFocus()) {
    // A focused button answers for itself; otherwise Enter means the primary.
    for (int i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i]->hasFocus()) {
        controller_.answer(static_cast<std::size_t>(i), field_->text().toStdString());
        return;
      }
    }
    controller_.acceptDefault(field_->text().toStdString());
    return;
  }
  QWidget::keyPressEvent(event);
}

void MessageBoxView::mousePressEvent(QMouseEvent* event) { event->accept(); }  // the veil is modal

bool MessageBoxView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
    setGeometry(parentWidget()->rect());
    layoutPanel();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
