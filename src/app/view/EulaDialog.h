#pragma once
#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace tival {

// "End User License Agreement": the agreement text with "Cancel" and
// "I Accept". Accepting closes with QDialog::Accepted.
class EulaDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EulaDialog(QWidget* parent = nullptr);
  QPushButton* acceptButton() const { return accept_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString agreementText() const;

 private:
  QTextBrowser* text_;
  QPushButton* accept_;
  QPushButton* cancel_;
};

}  // namespace tival
