/*
 * Turns each column note of the grid into a mark and gives the marker band the whole new set.
 */
#include "editor/view/NoteMarks.h"

#include "audio/view/TimelineBands.h"
#include "editor/CellTools.h"

namespace tival {

void refreshNoteMarks(MarkerBand& band, const Grid& grid) {
  std::vector<NoteMark> marks;
  for (const ColumnNote& n : columnNotes(grid)) marks.push_back({n.col, QString::fromStdString(n.text)});
  band.setNoteMarks(std::move(marks));
}

}  // namespace tival
