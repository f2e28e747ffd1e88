#pragma once
#include <QWidget>

#include "app/MessageBoxController.h"

class QLabel;
class QLineEdit;
class QHBoxLayout;
class QPushButton;

namespace tival {

// The shared message box drawn over the window: a veil of black at 0.7 and
// a dark panel with the title, the message, an optional text field and the
// buttons. It owns the controller that queues the requests.
class MessageBoxView : public QWidget, public MessageBoxPresenter {
  Q_OBJECT
 public:
  explicit MessageBoxView(QWidget* parent);

  MessageBoxController& controller() { return controller_; }
  void present(const MessageBoxRequest& request) override;
  void dismiss() override;

  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  QLineEdit* field() const { return field_; }
  QList<QPushButton*> buttons() const { return buttons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutPanel();

  MessageBoxController controller_;
  QWidget* panel_;
  QLabel* title_;
  QLabel* message_;
  QLineEdit* field_;
  QHBoxLayout* buttonRow_;
  QList<QPushButton*> buttons_;
};

}  // namespace tival
