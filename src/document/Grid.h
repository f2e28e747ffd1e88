#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/Cell.h"
#include "document/RowCatalogue.h"

namespace tival {

struct GradientData {
  int startCol = 0;
  int count = 0;
  std::string startColor;
  std::string endColor;
};

// Texts and records that only a few cells carry.
struct CellExtras {
  std::string tooltip;                             // custom tooltip (empty: derived)
  std::shared_ptr<const std::string> waveConfig;   // JSON text, shared across a span
  std::string waveCtl;                             // import commands, blank-separated
  std::string note;                                // header notes
  std::optional<GradientData> gradient;            // first cell of a gradient span
  GradientRole gradientRole = GradientRole::None;
  bool empty() const {
    return tooltip.empty() && !waveConfig && waveCtl.empty() && note.empty() && !gradient &&
           gradientRole == GradientRole::None;
  }
};

// Span bounds and import step of a wave-row cell.
struct WaveCellData {
  std::int32_t waveStart = -1;
  std::int32_t waveEnd = -1;
  std::int32_t importStep = -1;
};

// The show grid: ROW_COUNT rows by `cols()` cell columns of Cell records,
// plus the row view state (open categories, open groups).
class Grid {
 public:
  Grid() = default;
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  // Takes `other`'s cells, their extras and wave data (a grid of the same
  // size loaded elsewhere); which rows are open stays this grid's own.
  void takeCellsFrom(Grid& other);

  // Drops every cell value and sizes the grid for `cellCols` columns.
  void reset(int cellCols);
  int rows() const { return ROW_COUNT; }
  int cols() const { return cols_; }
  bool empty() const { return cols_ == 0; }
  bool contains(int row, int col) const {
    return row >= 0 && row < ROW_COUNT && col >= 0 && col < cols_;
  }

  Cell& at(int row, int col) { return cells_.get()[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_.get()[index(row, col)]; }

  // Out-of-line data; `extras` returns null when the cell has none.
  const CellExtras* extras(int row, int col) const;
  CellExtras& extrasFor(int row, int col);
  void dropExtrasIfEmpty(int row, int col);

  WaveCellData& wave(int col) { return wave_[static_cast<size_t>(col)]; }
  const WaveCellData& wave(int col) const { return wave_[static_cast<size_t>(col)]; }

  // Field views in the document's text forms.
  std::optional<std::string> color(int row, int col) const;  // "#RRGGBB"
  std::optional<std::string> hex(int row, int col) const;    // "RRGGBB"
  std::string markText(int row, int col) const;
  // The cell's own tooltip, else the name of its colour value.
  std::string tooltip(int row, int col) const;
  void setTooltip(int row, int col, std::string text);

  // Row view state.
  bool categoryOpen(int headerRow) const { return categoryOpen_[headerRow]; }
  void setCategoryOpen(int headerRow, bool open) { categoryOpen_[headerRow] = open; }
  bool groupOpen(int headRow) const { return groupOpen_[headRow]; }
  void setGroupOpen(int headRow, bool open) { groupOpen_[headRow] = open; }
  // A row is shown when its category is open and, for child rows, its group.
  bool rowVisible(int row) const;

  std::size_t memoryBytes() const;

 private:
  struct FreeDeleter {
    void operator()(Cell* p) const { std::free(p); }
  };
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(col);
  }
  std::uint64_t key(int row, int col) const { return index(row, col); }

  int cols_ = 0;
  std::unique_ptr<Cell[], FreeDeleter> cells_;
  std::unordered_map<std::uint64_t, CellExtras> extras_;
  std::vector<WaveCellData> wave_;
  bool categoryOpen_[ROW_COUNT] = {};
  bool groupOpen_[ROW_COUNT] = {};
};

// "#RRGGBB" in upper case.
std::string formatColor(std::uint32_t rgb);
// "<name> (#RRGGBB)" when the colour has a crayon name, else "#RRGGBB".
std::string colorTooltip(std::uint32_t rgb);

}  // namespace tival
