#pragma once
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>

namespace tival {

// A push button that sits over a picture repainted every display frame. Qt
// repaints a see-through child each time the area under it changes, and a
// styled button lays out its text, traces its rounded border and draws its
// icon every time: far more than the frame's own copy to the screen. This
// one renders its look (the style's, style sheet included) once per state
// into a pixmap and paints the pixmap, at an opacity of its own (as an
// opacity effect would, without its offscreen pass). The look is made
// again whenever anything it shows changes: state (hover, press, focus,
// checked, enabled), text, icon, size, font, palette, style sheet or pixel
// ratio.
class CachedLookButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  // Looks rendered so far (for tests).
  int looksRendered() const { return looksRendered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What the look is rendered from that no change event announces (style,
  // style sheet, font and palette changes do: see changeEvent()).
  struct LookKey {
    int state = 0;
    int features = 0;
    QString text;
    qint64 icon = 0;
    QSize iconSize;
    QSize size;
    double pixelRatio = 0.0;
    bool operator==(const LookKey&) const = default;
  };
  LookKey currentKey() const;
  void renderLook(const LookKey& key);

  double opacity_ = 1.0;
  QPixmap look_;
  LookKey lookKey_;
  bool hasLook_ = false;
  int looksRendered_ = 0;
};

}  // namespace tival
