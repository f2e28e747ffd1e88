#include "editor/Sel.h"

#include <algorithm>

namespace tival::sel {
namespace {

constexpr int NO_BACK_ROW_LIMIT = 999;

std::optional<SelBounds> rawBounds(const State& state) {
  const Selection& s = state.selection;
  if (s.start.row < 0 || s.start.col < 0 || s.end.row < 0 || s.end.col < 0) return std::nullopt;
  SelBounds b{std::min(s.start.row, s.end.row), std::min(s.start.col, s.end.col),
              std::max(s.start.row, s.end.row), std::max(s.start.col, s.end.col)};
  return b;
}

void setFlags(State& state, const SelBounds& b, bool on) {
  Grid& grid = state.gridEls;
  const int r1 = std::min(b.r1, grid.rows() - 1), c1 = std::min(b.c1, grid.cols() - 1);
  for (int r = std::max(0, b.r0); r <= r1; ++r)
    for (int c = std::max(0, b.c0); c <= c1; ++c) grid.at(r, c).set(cellflags::SELECTED, on);
}

}  // namespace

int maxRow(const State& state) {
  return state.maxRowIndex >= 0 ? state.maxRowIndex : NO_BACK_ROW_LIMIT;
}

void set(State& state, CellPos a, CellPos b) {
  if (auto old = rawBounds(state)) setFlags(state, *old, false);
  const Grid& grid = state.gridEls;
  const int lastRow = std::min(maxRow(state), grid.rows() - 1);
  const int lastCol = std::max(0, grid.cols() - 1);
  auto clampPos = [&](CellPos p) {
    return CellPos{std::clamp(p.row, 0, std::max(0, lastRow)), std::clamp(p.col, 0, lastCol)};
  };
  state.selection.active = true;
  state.selection.start = clampPos(a);
  state.selection.end = clampPos(b);
  if (auto nb = rawBounds(state)) setFlags(state, *nb, true);
}

void clear(State& state) {
  if (auto old = rawBounds(state)) setFlags(state, *old, false);
  state.selection = Selection{};
}

std::optional<SelBounds> bounds(const State& state) {
  if (!state.selection.active) return std::nullopt;
  return rawBounds(state);
}

}  // namespace tival::sel
