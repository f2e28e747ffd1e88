#pragma once
#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tival {

// A small dialog drawn over the window with a title, one text field and
// "Cancel" / "OK": Enter is OK, Escape cancels, and the field claims every
// key so no window shortcut fires while typing. With a backdrop it covers
// the window (a click on the backdrop cancels); without one it is just the
// panel, kept in the middle of the window. OK closes it and hands the
// field's text over. At most one of each kind is open over a window.
class FieldOverlay : public QWidget {
  Q_OBJECT
 public:
  using Accepted = std::function<void(const std::string& text)>;

  QLineEdit* field() const { return field_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QWidget* panel() const { return panel_; }

  void accept();
  void reject();

  // Whether OK may close with this text (an empty name keeps a naming
  // dialog open); every text by default.
  virtual bool acceptable(const std::string& text) const { return true; }

 protected:
  struct Look {
    const char* objectName;
    QString title;
    QString placeholder;
    const char* okColour;  // the OK button's background
    int panelWidth;
    int margin;
    bool backdrop;
  };
  FieldOverlay(QWidget* window, const Look& look, const QString& text, Accepted accepted);

  // The open one of kind `T` over `window`, if any.
  template <class T>
  static T* openOver(QWidget* window) {
    if (!window) return nullptr;
    for (auto* d : window->findChildren<T*>(Qt::FindDirectChildrenOnly))
      if (!d->finished_) return d;
    return nullptr;
  }
  // Shows a new one, closing the one of the same kind already open.
  template <class T>
  static T* present(T* dialog, T* old) {
    if (old) old->reject();
    dialog->show();
    dialog->raise();
    dialog->field_->setFocus();
    return dialog;
  }

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void finish();

  bool backdrop_;
  Accepted accepted_;
  QWidget* panel_;
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* ok_;
  bool finished_ = false;
};

}  // namespace tival
