#pragma once
#include <QFrame>
#include <QPoint>
#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace tival {

// A floating tool window inside the main window: a header that drags it,
// an optional close button "×", and a body for the panel's own content.
// It never leaves its parent's area: after a drag it is pulled back inside
// (right and bottom edges first, then left and top to 0) and the final
// position is reported through `onMoved`.
class FloatingPanel : public QFrame {
  Q_OBJECT
 public:
  FloatingPanel(const QString& title, bool closeButton, QWidget* parent);

  QHBoxLayout* headerLayout() const { return header_; }
  QVBoxLayout* bodyLayout() const { return body_; }
  QWidget* headerWidget() const { return headerWidget_; }
  QLabel* titleLabel() const { return title_; }

  // Called with the clamped top-left after every drag.
  void setOnMoved(std::function<void(QPoint)> f) { onMoved_ = std::move(f); }
  // Puts the panel at `topLeft`, clamped inside the parent, above every
  // other floating window.
  void placeAt(QPoint topLeft);
  // Takes the size of the current contents now.
  void fitToContents();
  // `p` pulled inside an area of `area` for a panel of `panel` size.
  static QPoint clampInside(QPoint p, QSize panel, QSize area);

 signals:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* headerWidget_;
  QHBoxLayout* header_;
  QVBoxLayout* body_;
  QLabel* title_;
  std::function<void(QPoint)> onMoved_;
  bool dragging_ = false;
  QPoint grabOffset_;
};

}  // namespace tival
