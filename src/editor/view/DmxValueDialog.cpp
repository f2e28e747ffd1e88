/*
 * Sets up the shared field overlay as a value prompt that opens with its text selected, so typing
 * replaces it.
 */
#include "editor/view/DmxValueDialog.h"

#include <QLineEdit>

namespace tival {

DmxValueDialog* DmxValueDialog::open(QWidget* window, const QString& currentText, Accepted accepted) {
  // Looked up before the new dialog exists, as a later search could return the new one.
  DmxValueDialog* old = current(window);
  auto* dialog = present(new DmxValueDialog(window, currentText, std::move(accepted)), old);
  dialog->field()->selectAll();
  return dialog;
}

DmxValueDialog::DmxValueDialog(QWidget* window, const QString& currentText, Accepted accepted)
    : FieldOverlay(window,
                   Look{"dmxValueDialog", QStringLiteral("Enter DMX Value"), QStringLiteral("0-255"), "#7B1FA2", 260,
                        20, true},
                   currentText, std::move(accepted)) {}

}  // namespace tival
