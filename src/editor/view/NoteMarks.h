#pragma once

namespace tival {

class MarkerBand;
class Grid;

// Hands the grid's column notes to the marker band, which redraws them.
void refreshNoteMarks(MarkerBand& band, const Grid& grid);

}  // namespace tival
