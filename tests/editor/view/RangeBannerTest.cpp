/*
 * Checks that the banner is visible only while it has text, sits centred at a fixed height, and is
 * centred again when its parent is resized, without another call to showText.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "editor/view/RangeBanner.h"

namespace tival {
namespace {

TEST(RangeBanner, ShowsCentredEightyPixelsDownAndFollowsItsParent) {
  QWidget window;
  window.resize(1600, 1080);
  window.show();
  RangeBanner banner(&window);
  EXPECT_FALSE(banner.isVisible());
  banner.showText("Range Copy Mode: Click timeline to select start column");
  ASSERT_TRUE(banner.isVisible());
  EXPECT_EQ(banner.text().toStdString(), "Range Copy Mode: Click timeline to select start column");
  EXPECT_EQ(banner.y(), RangeBanner::TOP_PX);
  EXPECT_EQ(banner.x(), (1600 - banner.width()) / 2);
  window.resize(1000, 800);
  EXPECT_EQ(banner.x(), (1000 - banner.width()) / 2);
  // An empty optional takes the banner away.
  banner.showText(std::nullopt);
  EXPECT_FALSE(banner.isVisible());
}

}  // namespace
}  // namespace tival
