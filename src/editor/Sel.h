#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/State.h"
#include "editor/PasteSteps.h"
#include "util/Json.h"

namespace tival {

class Editor;

// Inclusive bounds of a rectangular selection.
struct SelBounds {
  int r0 = 0;
  int c0 = 0;
  int r1 = 0;
  int c1 = 0;
  int rows() const { return r1 - r0 + 1; }
  int cols() const { return c1 - c0 + 1; }
  bool contains(int row, int col) const { return row >= r0 && row <= r1 && col >= c0 && col <= c1; }
};

inline constexpr const char* WAVE_ROW_ONLY_MESSAGE = "Wave cells can only be pasted into the Wave row.";

// The grid's rectangular selection. Every cell inside it carries the
// `SELECTED` flag; rows stop at the Back Row so a selection never reaches
// the FUNCTIONS rows. Only these functions set or drop the flag, so the
// previous rectangle is all that needs clearing.
//
// The clipboard (`State.clip`) is {"w", "h", "data"}: `data` is an h × w
// matrix of entries (or nulls), each a JSON object with a `type` and the
// fields of its kind. The same entries are what saved sequences store.
namespace sel {

// The last row a selection may reach.
int maxRow(const State& state);
// Selects the rectangle spanned by `a` and `b` (rows clamped, columns
// clamped to the grid).
void set(State& state, CellPos a, CellPos b);
// Drops the selection and every `SELECTED` flag.
void clear(State& state);
// Bounds of the active selection; none when nothing is selected.
std::optional<SelBounds> bounds(const State& state);

// The clipboard entry describing one cell (null for an empty one).
Json copyEntry(const State& state, int row, int col);
// Fills the clipboard from the selection; false (clipboard untouched)
// without an active selection.
bool copy(State& state);

struct PasteResult {
  int steps = 0;          // cells changed (the count in the undo entry)
  int rightmostCol = -1;  // -1 when nothing changed
  std::vector<std::string> blocked;  // "<row label> @ col <column>"
  bool refused = false;   // a wave entry aimed outside the Wave row
};

// Writes the clipboard with its top-left at the selection's top-left, as
// one edit "Paste N cell(s)".
PasteResult paste(Editor& editor);
// The same for any clipboard-shaped value at (r0, c0) (saved sequences).
PasteResult pasteClip(Editor& editor, const Json& clip, int r0, int c0);

}  // namespace sel
}  // namespace tival
