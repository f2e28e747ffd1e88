#pragma once
#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tival {

// The DMX value dialog of a Fireworks Sync cell, drawn over the window: a
// black backdrop at 60 % and a centred panel with a number field and
// "Cancel" / "OK". Enter is OK; Escape and a click on the backdrop cancel.
// OK closes it and hands the field's text over (CellTools::submitDmxValue
// checks it).
class DmxValueDialog : public QWidget {
  Q_OBJECT
 public:
  using Accepted = std::function<void(const std::string& text)>;

  // Opens one over `window` holding `currentText`, replacing one already open.
  static DmxValueDialog* open(QWidget* window, const QString& currentText, Accepted accepted);
  // The dialog open over `window`, if any.
  static DmxValueDialog* current(QWidget* window);

  QLineEdit* field() const { return field_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QWidget* panel() const { return panel_; }

  void accept();
  void reject();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DmxValueDialog(QWidget* window, const QString& currentText, Accepted accepted);
  void finish();

  Accepted accepted_;
  QWidget* panel_;
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool finished_ = false;
};

}  // namespace tival
