#pragma once
#include "editor/view/FieldOverlay.h"

namespace tival {

// The DMX value dialog of a Fireworks Sync cell: a black backdrop at 60 %
// and a centred panel titled "Enter DMX Value" with a number field holding
// the cell's text. OK hands the text over (CellTools::submitDmxValue checks
// it); Escape and a click on the backdrop cancel.
class DmxValueDialog : public FieldOverlay {
  Q_OBJECT
 public:
  // Opens one over `window` holding `currentText`, replacing one already open.
  static DmxValueDialog* open(QWidget* window, const QString& currentText, Accepted accepted);
  // The dialog open over `window`, if any.
  static DmxValueDialog* current(QWidget* window) { return openOver<DmxValueDialog>(window); }

 private:
  DmxValueDialog(QWidget* window, const QString& currentText, Accepted accepted);
};

}  // namespace tival
