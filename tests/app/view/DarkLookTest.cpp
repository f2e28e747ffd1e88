/*
 * Applies the dark look to the running application and measures the contrast of the palette it
 * leaves behind. The luminance of two colours feeds the contrast ratio, which the loop checks for
 * each listed text and background pair in the Active and Disabled groups. Style and palette belong
 * to the whole application, so the test saves both first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

#include "app/view/DarkLook.h"

namespace tival {
namespace {

// Relative luminance as WCAG defines it: channels are made linear, then weighted, so black gives 0
// and white 1.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Taking the larger value first makes the argument order irrelevant; black and white give 1.05 /
// 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text role stays readable on its background: at least 4.5:1, and
// 3:1 for disabled text.
TEST(DarkLook, TextIsReadableOnEveryBackground) {
  const QString oldStyle = QApplication::style()->name();
  const QPalette oldPalette = QApplication::palette();
  applyDarkLook(*qApp);
  const QPalette p = QApplication::palette();
  EXPECT_LT(luminance(p.color(QPalette::Window)), 0.1) << "dark";
  const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
      {QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base},
      {QPalette::ButtonText, QPalette::Button}, {QPalette::ToolTipText, QPalette::ToolTipBase},
      {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::Text, QPalette::AlternateBase}};
  for (const auto& [fg, bg] : pairs) {
    EXPECT_GE(contrast(p.color(QPalette::Active, fg), p.color(QPalette::Active, bg)), 4.5) << fg << " on " << bg;
    EXPECT_GE(contrast(p.color(QPalette::Disabled, fg), p.color(QPalette::Disabled, bg)), 3.0) << fg << " on " << bg;
  }
  QApplication::setStyle(QStyleFactory::create(oldStyle));
  // Comes after setStyle, so the saved palette has the last word whatever the style change does to
  // colours.
  QApplication::setPalette(oldPalette);
}

}  // namespace
}  // namespace tival
