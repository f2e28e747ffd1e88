// The buttons over the simulator view, painted from a cached look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>

#include "widgets/CachedLookButton.h"

namespace tival {
namespace {

// Checks that a CachedLookButton paints the same pixels as a plain QPushButton, and that it
// renders its look anew only when needed. Buttons are rendered off screen into images and compared
// by the worst channel difference; looksRendered() tells whether a paint reused the cached look.
// That count runs on over a button's lifetime, so the expected values depend on the order of the
// steps. The translucent backgrounds in this style let the picture underneath show through, so
// blending is compared too.
const char* const STYLE =
    "QPushButton{background:rgba(15,23,42,0.6);border:1px solid rgba(148,163,184,0.3);"
    "border-radius:6px;color:#e2e8f0;padding:2px 6px;} QPushButton:hover{background:rgba(30,41,59,0.9);}";

// The button painted over a patterned picture, as it is over the view.
QImage paintedOver(QWidget& button) {
  QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  for (int y = 0; y < image.height(); ++y) {
    painter.fillRect(0, y, image.width(), 1, QColor(40 + 3 * y % 200, 200 - 2 * y % 150, 90));
  }
  // The painter has to let go of the image before render() paints on it, as a QImage takes one
  // painter at a time.
  painter.end();
  // Empty flags leave out DrawWindowBackground, which could otherwise cover the pattern.
  button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      // Alpha is not compared, and both images must share a size because b is read at a's
      // coordinates.
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
  }
  return largest;
}

QIcon squareIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(QColor(250, 200, 20));
  return QIcon(pixmap);
}

TEST(CachedLookButton, LooksAsTheStyledButtonDoesInEveryState) {
  QPushButton plain(squareIcon(), "FPS: 60 | Particles: 21000");
  CachedLookButton cached(squareIcon(), "FPS: 60 | Particles: 21000");
  const auto both = {&plain, static_cast<QPushButton*>(&cached)};
  for (QPushButton* b : both) {
    b->setStyleSheet(QString(STYLE) + " QPushButton:pressed{background:rgba(120,20,20,0.9);}");
    b->resize(180, 28);
  }
  // Composited through a pixmap rather than straight onto the picture: a
  // level or two of rounding apart at most.
  const QImage resting = paintedOver(cached);
  EXPECT_LE(largestDifference(paintedOver(plain), resting), 2);
  for (QPushButton* b : both) b->setDown(true);
  const QImage pressed = paintedOver(cached);
  EXPECT_LE(largestDifference(paintedOver(plain), pressed), 2);
  // Guards against both buttons ignoring setDown: in the top row red goes from about 25 (0.6 · 15
  // + 0.4 · 40) to 112 (0.9 · 120 + 0.1 · 40).
  EXPECT_GT(largestDifference(resting, pressed), 30) << "the pressed look is not shown";
  for (QPushButton* b : both) {
    b->setDown(false);
    b->setEnabled(false);
  }
  EXPECT_LE(largestDifference(paintedOver(plain), paintedOver(cached)), 2);
  cached.setEnabled(true);
  // Back in the resting state the match must be exact, since the button is compared with its own
  // earlier picture.
  EXPECT_EQ(largestDifference(paintedOver(cached), resting), 0);
}

TEST(CachedLookButton, RendersItsLookOnlyWhenWhatItShowsChanges) {
  CachedLookButton button("FPS: 60");
  button.setStyleSheet(STYLE);
  button.resize(120, 24);
  const QImage first = paintedOver(button);
  // Six paints so far, counting the first, must share one rendering.
  for (int i = 0; i < 5; ++i) paintedOver(button);
  EXPECT_EQ(button.looksRendered(), 1);

  button.setText("FPS: 59");
  const QImage newText = paintedOver(button);
  EXPECT_EQ(button.looksRendered(), 2);
  EXPECT_GT(largestDifference(first, newText), 50) << "the new text is not shown";

  button.setStyleSheet(QString(STYLE).replace("#e2e8f0", "#10b981"));
  const QImage newColour = paintedOver(button);
  EXPECT_EQ(button.looksRendered(), 3);
  EXPECT_GT(largestDifference(newText, newColour), 50) << "the new text colour is not shown";

  button.resize(140, 24);
  // This paint has to come before the count is read below.
  EXPECT_EQ(paintedOver(button).width(), 140);
  EXPECT_EQ(button.looksRendered(), 4);
}

TEST(CachedLookButton, PaintsAtItsOpacity) {
  CachedLookButton button("badge");
  button.setStyleSheet("QPushButton{background:#ffffff;border:none;color:#ffffff;}");
  button.resize(60, 20);
  auto centre = [&](double opacity) {
    button.setOpacity(opacity);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // Text and background are both white, so a glyph at this pixel cannot change the reading; over
    // black, opacity 0.8 gives 0.8 · 255 = 204.
    return qRed(image.pixel(3, 10));
  };
  EXPECT_EQ(centre(1.0), 255);
  EXPECT_NEAR(centre(0.8), 204, 2);
  EXPECT_EQ(centre(0.0), 0);
  EXPECT_EQ(button.looksRendered(), 1) << "opacity is applied as the look is drawn";
}

}  // namespace
}  // namespace tival
