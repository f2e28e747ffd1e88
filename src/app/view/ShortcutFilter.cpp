/*
 * Turns key presses in one window into KeyPress values and offers them to the KeyDispatcher.
 * eventFilter picks the presses that belong to the window, translate converts each one, and
 * isTextEntry tells it whether the focus takes typed text. A key the dispatcher takes is
 * swallowed, except Escape, which still travels on. The dispatcher is held by reference and must
 * outlive the filter.
 */
#include "app/view/ShortcutFilter.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace tival {

ShortcutFilter::ShortcutFilter(QWidget* window, KeyDispatcher& dispatcher)
    : QObject(window), window_(window), dispatcher_(dispatcher) {
  // Filtering at the application shows a child's key press before the child gets it; a filter on
  // the window alone would miss the keys that a child accepts.
  qApp->installEventFilter(this);
}

// Climbs from the focus to the top, so a plain button inside the note dialog still counts as text
// entry. The widget classes are tested on the focus itself only. A null focus skips the loop and
// gives false.
bool ShortcutFilter::isTextEntry(const QWidget* focus) {
  for (const QWidget* w = focus; w; w = w->parentWidget()) {
    if (w->property("textEntry").toBool() || w->objectName() == "noteDialog") return true;
    if (w == focus) {
      if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
          qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
          qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w))
        return true;
    }
  }
  return false;
}

KeyPress ShortcutFilter::translate(const QKeyEvent& event, const QWidget* focus) {
  KeyPress k;
  const Qt::KeyboardModifiers m = event.modifiers();
  k.shift = m & Qt::ShiftModifier;
  k.alt = m & Qt::AltModifier;
#ifdef Q_OS_MACOS
  k.mod = m & Qt::ControlModifier;  // Qt reports Cmd as Control
  k.ctrl = m & Qt::MetaModifier;
#else
  k.mod = k.ctrl = m & Qt::ControlModifier;
#endif
  k.typing = isTextEntry(focus);
  const int key = event.key();
  const bool keypad = m & Qt::KeypadModifier;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    k.key = KeyPress::Key::Letter;
    // Qt gives the same key code with or without Shift, so the letter is a capital either way and
    // k.shift tells the two apart.
    k.letter = static_cast<char>('A' + (key - Qt::Key_A));
  } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    k.key = KeyPress::Key::Digit;
    k.digit = key - Qt::Key_0;
  } else if (key == Qt::Key_Minus && keypad) {
    k.key = KeyPress::Key::KeypadMinus;
  } else if (key == Qt::Key_Asterisk) {
    k.key = KeyPress::Key::Star;
  } else {
    switch (key) {
      case Qt::Key_Escape: k.key = KeyPress::Key::Escape; break;
      case Qt::Key_Space: k.key = KeyPress::Key::Space; break;
      case Qt::Key_Delete: k.key = KeyPress::Key::Delete; break;
      case Qt::Key_Backspace: k.key = KeyPress::Key::Backspace; break;
      case Qt::Key_Up: k.key = KeyPress::Key::Up; break;
      case Qt::Key_Down: k.key = KeyPress::Key::Down; break;
      case Qt::Key_Left: k.key = KeyPress::Key::Left; break;
      case Qt::Key_Right: k.key = KeyPress::Key::Right; break;
      default: break;
    }
  }
  // Digits by key position: Shift+1 on the main row still reads as 1.
  if (k.key == KeyPress::Key::Other && k.shift) {
    // The index is the digit, following the US layout: Shift+5 types "%", found at index 5.
    // Shift+8 there arrives as Key_Asterisk and has already become Star.
    static const char row[] = ")!@#$%^&*(";
    const QString text = event.text();
    if (text.size() == 1)
      for (int d = 0; d <= 9; ++d)
        if (text[0] == QLatin1Char(row[d]) && key != Qt::Key_Asterisk) {
          k.key = KeyPress::Key::Digit;
          k.digit = d;
        }
  }
  return k;
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* widget = qobject_cast<QWidget*>(watched);
  // Each key press travels through several objects; act once, for the
  // widget that receives it inside this window (modal dialogs of their own
  // keep their keys).
  if (!widget || widget->window() != window_ || QApplication::activeModalWidget()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // A held key repeats its shortcut only for Left and Right; other repeats go on to the widget
  // unhandled.
  if (key->isAutoRepeat() && key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) return false;
  const bool taken = dispatcher_.handle(translate(*key, QApplication::focusWidget()));
  // Escape also reaches the focused widget, so open dialogs close with it.
  return taken && key->key() != Qt::Key_Escape;
}

}  // namespace tival
