#pragma once
#include "widgets/WindowOverlay.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tival {

// An informational window over the main window: a dimmed backdrop and a
// centred dark panel with a title and a "×" close button; a press on the
// backdrop, the "×" and Escape close it. Subclasses fill `body()`.
// `showOver<T>` replaces one of the same kind that is already open.
class InfoOverlay : public WindowOverlay {
  Q_OBJECT
 public:
  template <class T, class... Args>
  static T* showOver(QWidget* window, Args&&... args) {
    if (T* old = openOver<T>(window)) old->dismiss();
    T* overlay = new T(window, std::forward<Args>(args)...);
    overlay->present();
    return overlay;
  }

  QLabel* titleLabel() const { return title_; }
  QPushButton* closeButton() const { return close_; }

 protected:
  InfoOverlay(QWidget* window, const QString& objectName, const QString& title, int panelWidthPx);
  QVBoxLayout* body() const { return body_; }
  QFrame* panel() const { return panel_; }
  // Shows the overlay with its panel placed and focused.
  void present();
  void placePanel() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QFrame* panel_;
  QLabel* title_;
  QPushButton* close_;
  QVBoxLayout* body_;
};

}  // namespace tival
