#pragma once
#include <QFrame>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tival {

// The note dialog of a WATER header cell: a dark 320 px panel with a white
// border, fixed in the middle of the window, with an empty field of at most
// 50 characters and "Cancel" / "OK". Enter is OK, Escape cancels. OK closes
// it and hands the text over (CellTools::submitNote: empty removes the note).
class NoteDialog : public QFrame {
  Q_OBJECT
 public:
  static constexpr int WIDTH_PX = 320;
  static constexpr int MAX_CHARS = 50;
  using Accepted = std::function<void(const std::string& text)>;

  // Opens one over `window`, replacing one already open.
  static NoteDialog* open(QWidget* window, Accepted accepted);
  static NoteDialog* current(QWidget* window);

  QLineEdit* field() const { return field_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

  void accept();
  void reject();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NoteDialog(QWidget* window, Accepted accepted);
  void centre();
  void finish();

  Accepted accepted_;
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool finished_ = false;
};

}  // namespace tival
