#pragma once
#include <QWidget>

namespace tival {

// A window of the program drawn over the main window: it covers the whole
// window (following its size), optionally darkened, and holds one panel.
// A press beside the panel dismisses it; so does `dismiss()`, once: the
// subclass's `dismissed()` runs, then the overlay closes and deletes itself.
// While it is open the window's shortcuts stay quiet (it is marked as a
// place where text is typed; Escape still reaches the window).
class WindowOverlay : public QWidget {
  Q_OBJECT
 public:
  // The open overlay of kind `T` over `window`, if any.
  template <class T>
  static T* openOver(QWidget* window) {
    if (!window) return nullptr;
    for (auto* w : window->findChildren<T*>(Qt::FindDirectChildrenOnly))
      if (!w->isDismissed()) return w;
    return nullptr;
  }

  bool isDismissed() const { return dismissed_; }
  void dismiss();

 protected:
  // `dim` is the darkening, 0 (none) to 1.
  WindowOverlay(QWidget* window, double dim);
  // The panel; presses outside it dismiss the overlay.
  void setPanel(QWidget* panel) { panel_ = panel; }
  // Puts the panel in the overlay's area after a size change of the window
  // (the overlay itself already covers the window).
  virtual void placePanel() {}
  // Runs once when the overlay is dismissed, before it closes.
  virtual void dismissed() {}

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* panel_ = nullptr;
  int dimAlpha_;
  bool dismissed_ = false;
};

}  // namespace tival
