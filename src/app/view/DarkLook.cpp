/*
 * Gives the application one style and one palette, built role by role from a few shared colours.
 * It takes effect for the whole application, so a single call covers its windows.
 */
#include "app/view/DarkLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace tival {

void applyDarkLook(QApplication& app) {
  // Fusion draws its controls from the palette, while native styles may ignore parts of it. The
  // application takes ownership of the style.
  app.setStyle(QStyleFactory::create("Fusion"));
  const QColor window("#1e293b"), base("#0f172a"), alternate("#172033"), button("#334155");
  const QColor text("#e2e8f0"), dimText("#94a3b8"), accent("#2563eb");
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternate);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, dimText);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor("#f87171"));
  p.setColor(QPalette::Link, QColor("#60a5fa"));
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor("#475569"));
  p.setColor(QPalette::Midlight, QColor("#3b4a5f"));
  p.setColor(QPalette::Mid, QColor("#273449"));
  p.setColor(QPalette::Dark, QColor("#0b1220"));
  p.setColor(QPalette::Shadow, Qt::black);
  // Must follow the calls above: setColor without a group writes the disabled group as well and
  // would overwrite these dimmer colours.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, dimText);
  p.setColor(QPalette::Disabled, QPalette::Button, window);
  app.setPalette(p);
}

}  // namespace tival
