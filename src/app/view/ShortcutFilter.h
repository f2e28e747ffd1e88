#pragma once
#include <QObject>

#include "editor/KeyDispatcher.h"

class QKeyEvent;
class QWidget;

namespace tival {

// Feeds the window's key presses to the shortcut table, whichever child has
// the focus, and tells it when the key was typed into a text-entry place.
class ShortcutFilter : public QObject {
  Q_OBJECT
 public:
  ShortcutFilter(QWidget* window, KeyDispatcher& dispatcher);

  // The key as the shortcut table sees it.
  static KeyPress translate(const QKeyEvent& event, const QWidget* focus);
  // Whether keys typed into `focus` are text: fields, text areas, spin
  // boxes, editable or list-like widgets and everything inside the note
  // dialog or a widget marked with the property "textEntry".
  static bool isTextEntry(const QWidget* focus);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  KeyDispatcher& dispatcher_;
};

}  // namespace tival
