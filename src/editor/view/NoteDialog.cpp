/*
 * Asks for a short note in a field overlay and hands the accepted text to the caller's callback.
 */
#include "editor/view/NoteDialog.h"

#include <QLineEdit>

namespace tival {

NoteDialog* NoteDialog::open(QWidget* window, Accepted accepted) {
  // Looked up before the new dialog exists, so the search can only find an earlier one.
  NoteDialog* old = current(window);
  return present(new NoteDialog(window, std::move(accepted)), old);
}

NoteDialog::NoteDialog(QWidget* window, Accepted accepted)
    : FieldOverlay(window,
                   Look{"noteDialog", QStringLiteral("Enter note (max 50 chars)"), QStringLiteral("Type your note..."),
                        "#005493", WIDTH_PX, 16, false},
                   QString(), std::move(accepted)) {
  field()->setMaxLength(MAX_CHARS);
}

}  // namespace tival
