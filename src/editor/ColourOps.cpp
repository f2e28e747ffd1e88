/*
 * Paints colours into the grid: fills, fades and gradients over the selection, and single cells by
 * click. Each operation checks its colour and cells first, then opens a transaction, touches every
 * cell it expects to change, paints, and commits. Fill and gradient clear the selection
 * afterwards, while a fade leaves it standing. A cell's own colour starts a colour, whereas its
 * shown colour is only what it displays; fill relies on that difference.
 */
#include "editor/ColourOps.h"

#include <cmath>

#include "colour/ColorLib.h"
#include "document/CellOps.h"
#include "editor/Editor.h"
#include "editor/Sel.h"
#include "ports/Dialogs.h"

namespace tival {
namespace {

constexpr const char* NO_COLOR_MESSAGE =
    "Please select a color first.\n\nClick a color swatch in the palette or enter a hex color.";
constexpr const char* NO_SELECTION_MESSAGE = "Please select cells first.\n\nClick and drag to select cells in the grid.";
constexpr const char* FADE_COLUMN0_MESSAGE =
    "Column 0 (00:00.0) is the initialization column and cannot be modified.";
constexpr const char* FADE_WATER_MESSAGE =
    "Fade can only be applied to lights.\n\nPlease select only light rows (not water).";
constexpr const char* GRADIENT_COLUMN0_MESSAGE =
    "Column 0 (00:00.0) is the initialization column and cannot be modified with gradients.";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Modules take three rows each, head first, so the heads lie at offsets 0, 3, 6 and so on up to 18
// from MODULE_1.
bool isModuleHead(int row) {
  return row >= rows::MODULE_1 && row < rows::MODULE_1 + 21 && (row - rows::MODULE_1) % 3 == 0;
}

// The colour a cell shows for the Fill rules: its value, else its shown colour.
std::optional<std::uint32_t> showsColor(const Cell& c) {
  // The cell's own colour wins over the shown one. Black counts as a colour here; only a cell with
  // neither gives none.
  if (hasColor(c.color)) return colorRgb(c.color);
  if (hasColor(c.shown)) return colorRgb(c.shown);
  return std::nullopt;
}

void dropGradient(Grid& grid, int row, int col) {
  Cell& c = grid.at(row, col);
  // Cleared before the early return, because applyFade sets this flag itself on cells that may
  // have no extras. Other extras of the cell are kept, and the record goes only when nothing is
  // left in it.
  c.set(cellflags::GRADIENT_EDGE, false);
  if (!c.has(cellflags::HAS_EXTRAS)) return;
  CellExtras& e = grid.extrasFor(row, col);
  e.gradient.reset();
  e.gradientRole = GradientRole::None;
  grid.dropExtrasIfEmpty(row, col);
}

bool isGradientCell(const Grid& grid, int row, int col) {
  const CellExtras* e = grid.extras(row, col);
  return e && (e->gradientRole != GradientRole::None || e->gradient);
}

// Every cell an operation over [c0, c1] may change: the rectangle, plus the
// light rows of those columns (group parents, copies into child rows) and of
// the next column (parent transitions), so that undo puts all of them back.
std::vector<CellPos> affectedCells(const State& state, const SelBounds& b) {
  // Clamped to the grid, so a selection that ends in the last column adds no further one. For
  // columns 10 to 12 of a wider grid, light rows contribute 10 to 13 and other selected rows 10 to
  // 12.
  const int lastCol = std::min(b.c1 + 1, state.gridEls.cols() - 1);
  std::vector<CellPos> cells;
  for (int r = 0; r < ROW_COUNT; ++r) {
    const bool inRect = r >= b.r0 && r <= b.r1;
    if (!inRect && !isLightRow(r)) continue;
    const int last = isLightRow(r) ? lastCol : b.c1;
    for (int c = b.c0; c <= last; ++c) cells.push_back({r, c});
  }
  return cells;
}


}  // namespace

// Decides by label text, so renaming a row can change how fill treats it. The blank in "Light "
// keeps a label such as "Lights" from matching.
bool isFillLightingRow(int row) {
  if (row < 0 || row >= ROW_COUNT) return false;
  const std::string_view label = rowSpec(row).label;
  return startsWith(label, "Module ") || label == "Peacock Lights" || startsWith(label, "Light ") ||
         label == "Spout/Helix Left" || label == "Spout/Helix Right" || startsWith(label, "Dove") ||
         label == "Back Row";
}

ColourOps::ColourOps(Editor& editor) : editor_(editor), state_(editor.state()) {}

void ColourOps::fill() {
  // Without an active colour or a selection, fill does nothing and shows no message, unlike a
  // fade.
  if (!state_.activeColor) return;
  const auto fillRgb = ColorLib::parseRgb(*state_.activeColor);
  const auto b = sel::bounds(state_);
  if (!fillRgb || !b) return;
  Grid& grid = state_.gridEls;

  bool hasParentRows = false;
  // One group row anywhere in the selection makes fill skip all selected child rows.
  for (int r = b->r0; r <= b->r1; ++r) hasParentRows |= rowSpec(r).kind == RowKind::LightGroup;

  // Right-hand cells that show another colour keep emitting it afterwards.
  std::vector<int> rightRows;
  // Collected before painting, while the cells still show what they showed before the fill.
  const int right = b->c1 + 1;
  if (right < grid.cols())
    for (int r = b->r0; r <= b->r1; ++r)
      if (auto shown = showsColor(grid.at(r, right)); shown && *shown != *fillRgb) rightRows.push_back(r);

  EditTransaction tx = editor_.begin(EditKind::Fill);
  for (int r = b->r0; r <= b->r1; ++r) {
    for (int c = b->c0; c <= b->c1; ++c) tx.touch(r, c);
    // The column after the selection is touched too, since the last loop may write a colour there.
    if (right < grid.cols()) tx.touch(r, right);
  }
  for (int r = b->r0; r <= b->r1; ++r) {
    const RowKind kind = rowSpec(r).kind;
    if ((hasParentRows && kind == RowKind::LightChild) || isWaterCategoryRow(r) || isCategoryHeader(r)) continue;
    const bool lighting = isFillLightingRow(r);
    // Column 0 takes no colour, so a fill that starts there starts its
    // colour in column 1; otherwise nothing would ever send it.
    const int firstCol = std::max(b->c0, 1);
    // A selection of columns 0 to 4 starts its colour in 1 and only shows it in 2 to 4. A
    // selection of column 0 alone paints nothing.
    for (int c = firstCol; c <= b->c1; ++c) {
      // Fill leaves cells that belong to a gradient as they are.
      if (isGradientCell(grid, r, c)) continue;
      Cell& cell = grid.at(r, c);
      if (lighting) {
        if (!paintCell(state_, nullptr, r, c, *fillRgb)) continue;
        // Only the first column starts the colour; the rest show it.
        if (c != firstCol) {
          cell.color = 0;
          grid.setTooltip(r, c, colorTooltip(*fillRgb));
        }
      } else {
        // Rows that are not lighting rows change only what they show; their own colour stays.
        cell.shown = packColor(*fillRgb);
        if (cell.mark == Mark::ChildrenActive) cell.mark = Mark::None;
      }
    }
  }
  // Filling columns 3 to 5 red inside a blue run from 3 to 8 overwrites the cell that started the
  // blue. Column 6 then takes its shown blue as its own colour, so the rest of the run begins
  // there.
  for (int r : rightRows) {
    Cell& cell = grid.at(r, right);
    if (isFillLightingRow(r) && !isWaterCategoryRow(r) && hasColor(cell.shown)) cell.color = cell.shown;
  }
  tx.setSpan(b->c0, b->c1);
  tx.commit();
  sel::clear(state_);
}

void ColourOps::applyFadeUp(const std::string& hexField) { applyFade(true, hexField); }
void ColourOps::applyFadeDown(const std::string& hexField) { applyFade(false, hexField); }

void ColourOps::applyFade(bool up, const std::string& hexField) {
  std::optional<std::uint32_t> rgb;
  // The typed colour comes first, with or without "#". An empty or unreadable field falls back to
  // the active colour.
  if (!hexField.empty()) rgb = ColorLib::parseRgb(hexField[0] == '#' ? hexField : "#" + hexField);
  if (!rgb && state_.activeColor) rgb = ColorLib::parseRgb(*state_.activeColor);
  if (!rgb) return editor_.dialogs().customAlert(NO_COLOR_MESSAGE);
  const auto b = sel::bounds(state_);
  if (!b) return editor_.dialogs().customAlert(NO_SELECTION_MESSAGE);
  if (b->c0 <= 0) return editor_.dialogs().customAlert(FADE_COLUMN0_MESSAGE);
  // One water row refuses the whole fade, before anything is changed.
  for (int r = b->r0; r <= b->r1; ++r)
    if (isWaterCategoryRow(r)) return editor_.dialogs().customAlert(FADE_WATER_MESSAGE);

  Grid& grid = state_.gridEls;
  const int cols = b->cols();
  // Fade up runs from black to the colour, fade down from the colour to black.
  const std::uint32_t from = up ? 0 : *rgb, to = up ? *rgb : 0;
  EditTransaction tx = editor_.begin(EditKind::Fade, up ? "Fade Up" : "Fade Down");
  tx.touch(affectedCells(state_, *b));
  for (int r = b->r0; r <= b->r1; ++r) {
    // Old gradient data goes first, on the header row as well, so none of it describes cells the
    // fade repaints.
    for (int c = b->c0; c <= b->c1; ++c) dropGradient(grid, r, c);
    // The LIGHTS header row is a label, not a light: it takes no colour.
    if (isCategoryHeader(r)) continue;
    for (int i = 0; i < cols; ++i) {
      // Five columns give 0, 0.25, 0.5, 0.75 and 1. A single column takes the starting colour,
      // black for a fade up, and avoids dividing by zero.
      const double t = cols == 1 ? 0.0 : double(i) / (cols - 1);
      setCellColorWithTooltip(grid, r, b->c0 + i, ColorLib::blendRgb(from, to, t));
      grid.at(r, b->c0 + i).set(cellflags::GRADIENT_EDGE);
    }
  }
  tx.setSpan(b->c0, b->c1);
  tx.previewAt(b->c1);
  tx.commit();
}

void ColourOps::applyGradient(const std::optional<std::string>& startColor, const std::optional<std::string>& endColor) {
  const auto b = sel::bounds(state_);
  // A missing colour or selection ends quietly; only column 0 brings a message.
  if (!b || !startColor || !endColor) return;
  const auto startHex = ColorLib::norm(*startColor), endHex = ColorLib::norm(*endColor);
  if (!startHex || !endHex) return;
  if (b->c0 <= 0) return editor_.dialogs().customAlert(GRADIENT_COLUMN0_MESSAGE);

  Grid& grid = state_.gridEls;
  const int cols = b->cols();
  const std::uint32_t from = *ColorLib::parseRgb(*startHex), to = *ColorLib::parseRgb(*endHex);
  // Holds the start column, the width and both colours in normalised form; every painted row gets
  // the same data.
  const GradientData data{b->c0, cols, *startHex, *endHex};
  auto paintRow = [&](int r) {
    for (int i = 0; i < cols; ++i) {
      const double t = cols == 1 ? 0.0 : double(i) / (cols - 1);
      setCellColorWithTooltip(grid, r, b->c0 + i, ColorLib::blendRgb(from, to, t));
      Cell& cell = grid.at(r, b->c0 + i);
      // The cell now shows its own colour, so it no longer marks its children.
      if (cell.mark == Mark::ChildrenActive) cell.mark = Mark::None;
    }
    setGradientSpan(grid, r, b->c0, data);
  };
  const std::string description = "Gradient on " + std::to_string(b->rows() * cols) + " cell(s)";
  bool parentRowSelected = false;
  for (int r = b->r0; r <= b->r1; ++r) parentRowSelected |= rowSpec(r).kind == RowKind::LightGroup;
  // With a group head row selected the heads keep their gradient.
  EditTransaction tx =
      editor_.begin(parentRowSelected ? EditKind::GradientOverHeads : EditKind::Gradient, description);
  tx.touch(affectedCells(state_, *b));
  // Clears old gradients from the whole rectangle before any row is painted, because clearing
  // later would strip the new ones.
  for (int r = b->r0; r <= b->r1; ++r)
    for (int c = b->c0; c <= b->c1; ++c) dropGradient(grid, r, c);
  for (int r = b->r0; r <= b->r1; ++r) {
    const RowSpec& info = rowSpec(r);
    if (!isLightRow(r)) continue;
    // A selected module head takes priority over its own children.
    if (info.kind == RowKind::LightChild && isModuleHead(info.parent) && info.parent >= b->r0 && info.parent <= b->r1)
      continue;
    paintRow(r);
    // These two heads also paint their children, selected or not. The loop relies on the children
    // standing directly below the head and stops at the first row with another parent. A selected
    // child is painted again with the same colours.
    if (r == rows::SPOUT_HELIX_LIGHTS || r == rows::DOVE_LIGHTS)
      for (int child = r + 1; child < ROW_COUNT && rowSpec(child).parent == r; ++child) paintRow(child);
  }
  tx.setSpan(b->c0, b->c1);
  tx.previewAt(b->c1);
  tx.commit();
  sel::clear(state_);
}

// Paints one light cell and returns whether it changed. An unreadable colour, a position outside
// the grid, column 0 or a row that is no light gives false without opening a transaction.
bool ColourOps::paintByClick(int row, int col, const std::string& colour) {
  const auto rgb = ColorLib::parseRgb(colour);
  if (!rgb || !state_.gridEls.contains(row, col) || col == 0 || !isLightRow(row)) return false;
  std::vector<CellPos> cells{{row, col}};
  // The next column and the group head's cell are touched along with the clicked one, as painting
  // may reach them. A row without a parent has a negative index and adds no head.
  if (col + 1 < state_.gridEls.cols()) cells.push_back({row, col + 1});
  if (const int head = rowSpec(row).parent; head >= 0) cells.push_back({head, col});
  EditTransaction tx = editor_.begin(EditKind::Paint, "Paint \xE2\x80\xA2 " + getRowLabel(row));
  tx.touch(cells);
  if (!paintCell(state_, nullptr, row, col, *rgb)) return false;  // nothing changed: the transaction ends unused
  tx.commit();
  return true;
}

}  // namespace tival
