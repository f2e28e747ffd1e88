#pragma once
#include "editor/view/FieldOverlay.h"

namespace tival {

// The note dialog of a WATER header cell: a dark 320 px panel with a white
// border, fixed in the middle of the window, with an empty field of at most
// 50 characters. OK hands the text over (CellTools::submitNote: empty
// removes the note).
class NoteDialog : public FieldOverlay {
  Q_OBJECT
 public:
  static constexpr int WIDTH_PX = 320;
  static constexpr int MAX_CHARS = 50;

  // Opens one over `window`, replacing one already open.
  static NoteDialog* open(QWidget* window, Accepted accepted);
  static NoteDialog* current(QWidget* window) { return openOver<NoteDialog>(window); }

 private:
  NoteDialog(QWidget* window, Accepted accepted);
};

}  // namespace tival
