#pragma once
#include <optional>

#include "document/State.h"

namespace tival {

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

// The grid's rectangular selection. Every cell inside it carries the
// `SELECTED` flag; rows stop at the Back Row so a selection never reaches
// the FUNCTIONS rows. Only these functions set or drop the flag, so the
// previous rectangle is all that needs clearing.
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

}  // namespace sel
}  // namespace tival
