/*
 * Shows the song grid with fixed name and time columns and a scrolling lane of cells, and passes
 * pointer input on to callbacks. The cells are kept in an image, cellLayer_, which each paint
 * first brings up to date by shifting it, repainting changed columns or repainting it whole.
 * Names, highlights and the playhead are drawn straight onto the viewport, so they can change
 * without touching that image. visibleRows_ links row numbers to screen positions and is rebuilt
 * only in modelReset(), which must therefore follow a change of row visibility. Cell edits are
 * announced through cellsChanged() after the state's revision has gone up.
 */
#include "document/view/GridView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRegion>
#include <QScrollBar>
#include <QToolTip>

#include "widgets/TimelineScroll.h"
#include "document/CellOps.h"
#include "document/GridModel.h"

namespace tival {
namespace {

QColor rgb(std::uint32_t c) { return QColor::fromRgb(c); }

QPixmap makeHatch() {
  // 45-degree stripes of #7A7A7A and #5A5A5A, 4 px wide, tiling every 8 px.
  QPixmap pm(COL_W, ROW_H);
  pm.fill(rgb(gridcolors::HATCH_LIGHT));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(rgb(gridcolors::HATCH_DARK));
  // Each band moves right by ROW_H over a height of ROW_H, which gives the 45 degrees. The loop
  // starts at -ROW_H because a band starting that far left still reaches the lower left corner.
  for (int k = -ROW_H; k < COL_W + ROW_H; k += 8) {
    QPolygon band;
    band << QPoint(k, 0) << QPoint(k + 4, 0) << QPoint(k + 4 + ROW_H, ROW_H) << QPoint(k + ROW_H, ROW_H);
    p.drawPolygon(band);
  }
  return pm;
}

// True when the background is light enough to need black text, by weighted brightness: white gives
// 255 and passes, #7A7A7A gives 122 and does not.
bool isDarkText(std::uint32_t bg) {
  const int r = (bg >> 16) & 0xFF, g = (bg >> 8) & 0xFF, b = bg & 0xFF;
  return (r * 299 + g * 587 + b * 114) / 1000 > 150;
}

// The grid's scrollbar thumb never gets narrower than 30 px.
class MinimumThumbStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_ScrollBarSliderMin) return 30;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

GridView::GridView(State& state, TimelineScroll& timeline, QWidget* parent)
    : QAbstractScrollArea(parent), state_(state), timeline_(timeline) {
  setObjectName("gridView");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Without tracking, Qt sends moves only while a button is held, and the cursor shape would not
  // follow a hovering pointer.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  hatch_ = makeHatch();
  waveIcon_ = QPixmap(":/images/wave-indicator.png");
  dropIcon_ = QPixmap(":/images/water-drop.png");
  horizontalScrollBar()->setSingleStep(COL_W);
  verticalScrollBar()->setSingleStep(ROW_H);
  // The thumb stays at least 30 px wide however long the song, and shows a
  // closed hand while dragged.
  auto* thumbStyle = new MinimumThumbStyle();
  // setStyle() does not take ownership, so the view is made the parent and deletes the style.
  thumbStyle->setParent(this);
  horizontalScrollBar()->setStyle(thumbStyle);
  connect(horizontalScrollBar(), &QScrollBar::sliderPressed, this,
          [this] { horizontalScrollBar()->setCursor(Qt::ClosedHandCursor); });
  connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] { horizontalScrollBar()->unsetCursor(); });
  // scrollContentsBy() reports each scroll to the timeline, so a request may be the echo of one.
  // The comparison makes such an echo do nothing.
  connect(&timeline_, &TimelineScroll::gridScrollRequested, this, [this](int x) {
    if (horizontalScrollBar()->value() != x) horizontalScrollBar()->setValue(x);
  });
  // A moving playhead only asks for a repaint; the cell image is reused as it is.
  connect(&timeline_, &TimelineScroll::playheadChanged, viewport(), [this] { viewport()->update(); });
  modelReset();
}

// Needed after rows are shown or hidden or the number of columns changes. The kept image is
// dropped because a screen position may now belong to another row. Rows stay in ascending order.
void GridView::modelReset() {
  isLayerValid_ = false;
  visibleRows_.clear();
  for (int r = 0; r < ROW_COUNT; ++r)
    if (state_.gridEls.rowVisible(r)) visibleRows_.push_back(r);
  updateScrollBars();
  viewport()->update();
}

// Marks columns col0 to col1, both included, for repainting. Call it once per edit, after the
// revision has gone up. With the image at revision 7 and the state at 8, only these columns are
// repainted; with the state at 9 the whole image is.
void GridView::cellsChanged(int col0, int col1) {
  // The kept cells hold every revision up to the one this edit started from;
  // more than one step means something else changed cells unannounced.
  if (isLayerValid_ && state_.revision - layerRevision_ <= 1) {
    // Taking over the new revision here is what keeps refreshCellLayer() from seeing a mismatch
    // and repainting everything.
    layerRevision_ = state_.revision;
    // Edits before the next paint merge into one span: 3..5 and 10..12 become 3..12, with the
    // columns between them repainted as well.
    dirtyCol0_ = std::min(dirtyCol0_, col0);
    dirtyCol1_ = std::max(dirtyCol1_, col1);
  } else {
    isLayerValid_ = false;
  }
  viewport()->update();
}

void GridView::updateScrollBars() {
  // The fixed columns count as content because the viewport's width includes them. At the largest
  // scroll value the last column then ends exactly at the right edge.
  const int contentW = WF_OFFSET + state_.gridEls.cols() * COL_W;
  const int contentH = static_cast<int>(visibleRows_.size()) * ROW_H;
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setRange(0, std::max(0, contentW - viewport()->width()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, contentH - viewport()->height()));
}

void GridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

// The distances are ignored: refreshCellLayer() compares the scroll bars with the position it last
// painted, which also covers several scrolls before one paint. The viewport's own pixels are not
// scrolled, since the name and time columns must stay in place.
void GridView::scrollContentsBy(int, int) {
  timeline_.setScrollX(horizontalScrollBar()->value());
  viewport()->update();
}

int GridView::rowAt(int y) const {
  const int index = (y + verticalScrollBar()->value()) / ROW_H;
  // y is tested by itself because division rounds towards zero: with no scroll, y = -1 would give
  // index 0 and hit the first row.
  if (y < 0 || index < 0 || index >= static_cast<int>(visibleRows_.size())) return -1;
  return visibleRows_[index];
}

// Returns -1 over the name and time columns and to the right of the last column. The 1 px gap
// after a cell counts as part of it.
int GridView::columnAt(int x) const {
  if (x < WF_OFFSET) return -1;
  const int col = (x - WF_OFFSET + horizontalScrollBar()->value()) / COL_W;
  return col < state_.gridEls.cols() ? col : -1;
}

// The whole slot in viewport coordinates, including the 1 px gap, and possibly outside the view. A
// hidden row gives an empty rectangle; `col` is not checked.
QRect GridView::cellRect(int row, int col) const {
  const auto it = std::find(visibleRows_.begin(), visibleRows_.end(), row);
  if (it == visibleRows_.end()) return {};
  const int index = static_cast<int>(it - visibleRows_.begin());
  return QRect(WF_OFFSET + col * COL_W - horizontalScrollBar()->value(), index * ROW_H - verticalScrollBar()->value(),
               COL_W, ROW_H);
}

void GridView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  paintGrid(p, event->rect());
}

// Paints from back to front: background outside the lane, cells, names and times, overlays, then
// the playhead. Later steps rely on being drawn over earlier ones.
void GridView::paintGrid(QPainter& p, const QRect& area) {
  const int scrollX = horizontalScrollBar()->value();
  const int scrollY = verticalScrollBar()->value();
  const int width = viewport()->width();

  // Grid lines: the dark background shows through the 1 px gaps.
  const QRect lane(WF_OFFSET, 0, std::max(0, width - WF_OFFSET), viewport()->height());
  const QRegion outsideLane = QRegion(area).subtracted(lane);
  for (const QRect& r : outsideLane) p.fillRect(r, rgb(gridcolors::GRID_LINE));

  const auto [firstIndex, lastIndex] = rowIndicesWithin(area, scrollY);

  // The cells, from the lane's image.
  refreshCellLayer();
  const QRect shown = lane.intersected(area);
  if (!shown.isEmpty() && !cellLayer_.isNull()) {
    const qreal k = cellLayer_.devicePixelRatio();  // the source is in the image's own pixels
    // The image begins at the lane's left edge, so viewport x = WF_OFFSET is image x = 0. At a
    // device ratio of 2, a part 20 px wide starting 10 px into the lane is read from image pixels
    // 20 to 59.
    const QRect from = shown.translated(-WF_OFFSET, 0);
    if (k == 1.0) p.drawImage(shown.topLeft(), cellLayer_, from);
    else p.drawImage(QRectF(shown), cellLayer_, QRectF(from.x() * k, from.y() * k, from.width() * k, from.height() * k));
  }

  QFont nameFont = p.font();
  nameFont.setPixelSize(11);
  nameFont.setBold(false);
  p.setFont(nameFont);
  for (int i = firstIndex; i <= lastIndex; ++i) {
    const int row = visibleRows_[i];
    const int y = i * ROW_H - scrollY;
    paintNameCell(p, row, y);
    p.fillRect(QRect(NAME_W, y, TIME_W - 1, ROW_H - 1), rgb(gridcolors::TIME_CELL));
  }

  paintOverlays(p);

  // Playhead line.
  const double playX = WF_OFFSET + timeline_.playheadX() - scrollX;
  // The line is left out once it has scrolled under the fixed columns or past the right edge.
  if (playX >= WF_OFFSET && playX <= width) {
    p.setPen(QPen(QColor(0xFF, 0x3B, 0x3B), 2));
    p.drawLine(QPointF(playX, 0), QPointF(playX, viewport()->height()));
  }
}

// First and last index into visibleRows_, both included, not row numbers. When no row lies in the
// area the last is smaller than the first, so the callers' loops do not run.
std::pair<int, int> GridView::rowIndicesWithin(const QRect& area, int scrollY) const {
  return {std::max(0, (area.top() + scrollY) / ROW_H),
          std::min(static_cast<int>(visibleRows_.size()) - 1, (area.bottom() + scrollY) / ROW_H)};
}

// Brings the image to the current scroll position and revision at the least cost: nothing to do,
// shift and patch, or paint it whole.
void GridView::refreshCellLayer() {
  const int scrollX = horizontalScrollBar()->value();
  const int scrollY = verticalScrollBar()->value();
  const qreal ratio = viewport()->devicePixelRatioF();
  const QSize logical(std::max(0, viewport()->width() - WF_OFFSET), viewport()->height());
  // Rounded up so a fractional ratio leaves no uncovered edge: 101 px at 1.25 is 126.25 and needs
  // 127 pixels.
  const QSize pixels(static_cast<int>(std::ceil(logical.width() * ratio)),
                     static_cast<int>(std::ceil(logical.height() * ratio)));
  if (logical.isEmpty()) return;
  if (cellLayer_.size() != pixels || cellLayer_.devicePixelRatio() != ratio) {
    // shiftCellLayer() counts on this format's 4 bytes per pixel. A new image has undefined
    // contents, so it must be painted whole.
    cellLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    cellLayer_.setDevicePixelRatio(ratio);
    isLayerValid_ = false;
  }
  // Catches edits that changed the revision without a call to cellsChanged().
  if (layerRevision_ != state_.revision) isLayerValid_ = false;
  // Positive means the content moves right. Scrolling from 0 to 40 gives -40: the cells move left
  // and a strip opens on the right.
  const int dx = layerScrollX_ - scrollX;  // how far the content moved
  const int dy = layerScrollY_ - scrollY;
  const int w = logical.width(), h = logical.height();
  // Pixels move whole only at a whole-number device ratio.
  const bool canShift = ratio == std::floor(ratio) && std::abs(dx) < w && std::abs(dy) < h;
  const bool hasDirty = dirtyCol1_ >= dirtyCol0_;
  if (isLayerValid_ && dx == 0 && dy == 0 && !hasDirty) return;  // a repaint for overlays: the cells are as kept
  // The span is copied and then emptied, so edits after this paint start a new one. The pair
  // (largest int, -1) means no changed columns.
  const int dirty0 = dirtyCol0_, dirty1 = dirtyCol1_;
  dirtyCol0_ = std::numeric_limits<int>::max();
  dirtyCol1_ = -1;
  // paintLayerArea() places cells by these two fields, so they must hold the new position before
  // anything is painted.
  layerScrollX_ = scrollX;
  layerScrollY_ = scrollY;
  layerRevision_ = state_.revision;
  QPainter p(&cellLayer_);
  if (!isLayerValid_ || !canShift) {
    isLayerValid_ = true;
    paintLayerArea(p, QRect(0, 0, w, h));
    return;
  }
  // The shift comes before the changed columns are painted, because those are placed for the new
  // scroll position and would otherwise be moved away again.
  if (dx != 0 || dy != 0) shiftCellLayer(p, dx, dy, static_cast<int>(ratio));
  if (hasDirty) {
    // The changed columns' slots, in the layer's pixels, cut to the view.
    const std::int64_t x0 = std::max<std::int64_t>(0, std::int64_t{dirty0} * COL_W - scrollX);
    // Computed in 64 bits so a very large column number cannot overflow. Columns 4..6 with two
    // columns scrolled away give 2 × COL_W to 5 × COL_W, three slots.
    const std::int64_t x1 = std::min<std::int64_t>(w, (std::int64_t{dirty1} + 1) * COL_W - scrollX);
    if (x1 > x0) paintLayerArea(p, QRect(static_cast<int>(x0), 0, static_cast<int>(x1 - x0), h));
  }
}

// Moves the image's pixels in place. `k` is the whole-number device ratio: dx, dy and the exposed
// strips are in logical pixels, the copying is in image pixels. Both shifts must be smaller than
// the view, which the caller checks.
void GridView::shiftCellLayer(QPainter& p, int dx, int dy, int k) {
  const int w = cellLayer_.width() / k, h = cellLayer_.height() / k;
  // Move what stays in view, then paint the strips that came into view.
  const int pdx = dx * k, pdy = dy * k;
  // The bytes of a row that stay in view. In an image 800 pixels wide, dx = -40 at ratio 2 keeps
  // 720 pixels, so 2880 bytes move from byte 320 to the row's start.
  const int rowBytes = (cellLayer_.width() - std::abs(pdx)) * 4;
  const int bytesPerLine = static_cast<int>(cellLayer_.bytesPerLine());
  uchar* bits = cellLayer_.bits();
  auto moveRow = [&](int y) {
    const int from = y - pdy;
    // A row whose source lies outside the image is left alone; the exposed strips cover it below.
    if (from < 0 || from >= cellLayer_.height()) return;
    // memmove() and not memcpy(), since in a purely sideways shift source and target overlap
    // within the same row.
    std::memmove(bits + static_cast<std::ptrdiff_t>(y) * bytesPerLine + std::max(0, pdx) * 4,
                 bits + static_cast<std::ptrdiff_t>(from) * bytesPerLine + std::max(0, -pdx) * 4,
                 static_cast<std::size_t>(rowBytes));
  };
  // Moving down starts at the bottom so that each row is read before it is overwritten: with a
  // shift of 20, row 100 takes row 80, which is replaced later. Moving up needs the opposite
  // order.
  if (pdy > 0) {
    for (int y = cellLayer_.height() - 1; y >= 0; --y) moveRow(y);
  } else {
    for (int y = 0; y < cellLayer_.height(); ++y) moveRow(y);
  }
  // Collected as a region so that the corner shared by a sideways and an upright strip is painted
  // once.
  QRegion exposed;
  if (dx > 0) exposed += QRect(0, 0, dx, h);
  if (dx < 0) exposed += QRect(w + dx, 0, -dx, h);
  if (dy > 0) exposed += QRect(0, 0, w, dy);
  if (dy < 0) exposed += QRect(0, h + dy, w, -dy);
  for (const QRect& r : exposed) paintLayerArea(p, r);
}

// Paints the part of the image under `area`, which is in logical pixels from the lane's left edge.
// The clip keeps cells that are only partly inside from drawing over pixels that are being kept.
void GridView::paintLayerArea(QPainter& p, const QRect& area) {
  const Grid& grid = state_.gridEls;
  p.save();
  p.setClipRect(area);
  p.fillRect(area, rgb(gridcolors::GRID_LINE));
  const auto [firstIndex, lastIndex] = rowIndicesWithin(area, layerScrollY_);
  // WF_OFFSET does not appear here because the image begins at column 0's left edge when nothing
  // is scrolled.
  const int firstCol = std::max(0, (area.left() + layerScrollX_) / COL_W);
  const int lastCol = std::min(grid.cols() - 1, (area.right() + layerScrollX_) / COL_W);
  // A painter on an image does not start with the viewport's font, so the font is taken from there
  // explicitly.
  QFont cellFont = viewport()->font();
  cellFont.setPixelSize(11);
  cellFont.setBold(true);
  p.setFont(cellFont);
  for (int i = firstIndex; i <= lastIndex; ++i) {
    const int row = visibleRows_[i];
    const int y = i * ROW_H - layerScrollY_;
    for (int col = firstCol; col <= lastCol; ++col) paintCell(p, row, col, col * COL_W - layerScrollX_, y);
  }
  p.restore();
}

void GridView::paintNameCell(QPainter& p, int row, int y) {
  const QRect r(0, y, NAME_W - 1, ROW_H - 1);
  p.fillRect(r, rgb(nameBackground(row)));
  p.setPen(rgb(nameForeground(row)));
  QString text = QString::fromUtf8(rowSpec(row).label.data(), static_cast<int>(rowSpec(row).label.size()));
  const RowSpec& info = rowSpec(row);
  int indent = 4;
  // Headers and group heads carry a triangle for open or closed and keep the small indent, even a
  // group head that has a parent. Their open state comes from different calls on the grid.
  if (info.kind == RowKind::CategoryHeader || isGroupHead(row)) {
    const bool open = info.kind == RowKind::CategoryHeader ? state_.gridEls.categoryOpen(row)
                                                           : state_.gridEls.groupOpen(row);
    text = (open ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + text;
  } else if (info.parent >= 0) {
    indent = 14;
  }
  QFont f = p.font();
  // The callback may be unset, and then no row counts as active. An active row is bold, and its
  // gold pen replaces the name colour set above.
  const bool active = rowActive_ && rowActive_(row);
  f.setBold(info.kind == RowKind::CategoryHeader || active);
  if (active) p.setPen(QColor(0xFF, 0xD7, 0x00));
  p.setFont(f);
  p.drawText(r.adjusted(indent, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  f.setBold(false);
  p.setFont(f);
}

// Draws one cell in layers: background, blocked sign, mark, bottom lines, outlines. It paints into
// the kept image, so a change to anything read here shows only after cellsChanged(), modelReset(),
// a new revision or another full repaint.
void GridView::paintCell(QPainter& p, int row, int col, int x, int y) {
  const Grid& grid = state_.gridEls;
  const Cell& cell = grid.at(row, col);
  const QRect r(x, y, COL_W - 1, ROW_H - 1);

  // WATER header collapsed: the column's indicator replaces the note.
  if (row == rows::WATER_HEADER && !grid.categoryOpen(row)) {
    p.fillRect(r, rgb(gridcolors::WATER_HEADER));
    const auto indicator = collapsedWaterIndicator(state_, col);
    if (indicator == CollapsedIndicator::Wave) p.drawPixmap(r.adjusted(2, 2, -1, -1), waveIcon_);
    else if (indicator == CollapsedIndicator::Water) p.drawPixmap(r.adjusted(2, 2, -1, -1), dropIcon_);
    paintOutlines(p, cell, r);
    return;
  }

  // The later choice wins: the row's empty colour, then water or sweep or the shown colour, and
  // last the wave mark on the Wave row.
  std::uint32_t bg = emptyCellColor(row);
  if (cell.hasWater() || cell.sweep) bg = gridcolors::VALUE_CELL;
  else if (hasColor(cell.shown)) bg = colorRgb(cell.shown);
  const bool waveMarked = row == rows::WAVE && (cell.flags & (cellflags::WAVE_MARKED | cellflags::WAVE_START));
  if (waveMarked) bg = gridcolors::WATER_HEADER;

  if (cell.has(cellflags::HATCH)) {
    // The hatch covers the background, but `bg` still decides the text colour further down.
    p.drawPixmap(r.topLeft(), hatch_, QRect(0, 0, r.width(), r.height()));
  } else if (cell.has(cellflags::DIMMED)) {
    // The empty colour goes underneath at full strength, otherwise the dark line colour would show
    // through. A channel of 200 over 100 comes out as 160. The 0.6 opacity stays on for the mark
    // as well, unless the cell is blocked.
    p.fillRect(r, rgb(emptyCellColor(row)));
    p.setOpacity(0.6);
    p.fillRect(r, rgb(bg));
  } else {
    p.fillRect(r, rgb(bg));
  }
  if (cell.has(cellflags::BLOCKED)) {
    // Red at 0.2 opacity with a red border and a small no-entry sign.
    p.setOpacity(1.0);
    p.fillRect(r, QColor(220, 38, 38, 51));
    p.setPen(QColor(220, 38, 38));
    // A 1 px pen draws one pixel beyond the rectangle's width and height; without the adjustment
    // the border would run into the gap.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont sign = p.font();
    // Three fifths of the shorter side, but at least 6 px; a shorter side of 19 gives 11.
    sign.setPixelSize(std::max(6, std::min(r.width(), r.height()) * 3 / 5));
    const QFont before = p.font();
    p.setFont(sign);
    p.drawText(r, Qt::AlignCenter, QString::fromUtf8("\xF0\x9F\x9A\xAB"));
    p.setFont(before);
  }

  if (cell.mark == Mark::Fireworks) {
    // A DMX value: white, in a smaller font when it has three digits.
    const QFont normal = p.font();
    QFont small = normal;
    small.setPixelSize(fireworksFontPx(cell.fireworks));
    p.setFont(small);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString::number(cell.fireworks));
    p.setFont(normal);
  } else if (cell.mark != Mark::None) {
    const std::string mark = grid.markText(row, col);
    if (!mark.empty() && row == rows::WAVE) {
      // "W" and "I": bold white 14 px, the "W" in the heaviest weight.
      const QFont normal = p.font();
      QFont bold = normal;
      bold.setPixelSize(14);
      bold.setWeight(cell.mark == Mark::WaveStart ? QFont::Black : QFont::Bold);
      p.setFont(bold);
      p.setPen(Qt::white);
      p.drawText(r, Qt::AlignCenter, QString::fromStdString(mark));
      p.setFont(normal);
    } else if (!mark.empty()) {
      // Black is used only on a light background that comes from a colour; notes on water and
      // sweep cells are white whatever their background.
      p.setPen(isDarkText(bg) && !cell.hasWater() && !cell.sweep ? Qt::black : Qt::white);
      p.drawText(r, Qt::AlignCenter, QString::fromStdString(mark));
    }
  }
  p.setOpacity(1.0);
  // Extras are looked up only when the flag says there are some. The gradient's white line lies on
  // the cell's last pixel row, where the orange bar drawn next covers it if both apply.
  if (const CellExtras* e = cell.has(cellflags::HAS_EXTRAS) ? grid.extras(row, col) : nullptr;
      e && e->gradientRole != GradientRole::None)
    p.fillRect(QRect(x, y + ROW_H - 2, COL_W - 1, 1), Qt::white);
  // Sweeping (Sweep Controls) and lit peacock lights (Peacock Lights).
  if (cell.flags & (cellflags::SWEEPING | cellflags::PEACOCK_LIT))
    p.fillRect(QRect(x, y + ROW_H - 3, COL_W - 1, 2), QColor(0xFF, 0xA5, 0x00));
  paintOutlines(p, cell, r);
  // The binary search needs waveSelection in ascending order.
  if (row == rows::WAVE && std::binary_search(state_.waveSelection.begin(), state_.waveSelection.end(), col)) {
    // The wave selection: gold at 30 % with a 2 px gold outline inside.
    p.fillRect(r, QColor(0xFF, 0xD7, 0x00, 77));
    p.setPen(QPen(QColor(0xFF, 0xD7, 0x00), 2));
    p.setBrush(Qt::NoBrush);
    // A 2 px pen reaches 1 px to each side of its path, so an inset of 1 keeps the outline inside
    // the cell.
    p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
  }
}

// Range picks: a 2 px green outline over a soft green glow; the selection:
// a white 2 px inner outline drawn on top, so both stay readable.
void GridView::paintOutlines(QPainter& p, const Cell& cell, const QRect& r) {
  const bool isRange = cell.has(cellflags::RANGE_HIGHLIGHT);
  const bool isSelected = cell.has(cellflags::SELECTED);
  if (!isRange && !isSelected) return;
  p.save();
  p.setBrush(Qt::NoBrush);
  const QRectF inner = QRectF(r).adjusted(1, 1, -1, -1);
  if (isRange) {
    p.fillRect(r, QColor(0x00, 0xFF, 0x00, 40));
    // The 4 px pen at an inset of 2 fills the outer 4 px with the glow, and the solid line then
    // covers the outer 2 px of it.
    p.setPen(QPen(QColor(0x00, 0xFF, 0x00, 90), 4));
    p.drawRect(QRectF(r).adjusted(2, 2, -2, -2));
    p.setPen(QPen(QColor(0x00, 0xFF, 0x00), 2));
    p.drawRect(inner);
  }
  if (isSelected) {
    p.setPen(QPen(Qt::white, 2));
    // With both marks the green line takes pixels 0 to 2 from the edge and the white one moves in
    // to pixels 2 to 4. Alone, the white one sits at the edge.
    p.drawRect(isRange ? inner.adjusted(2, 2, -2, -2) : inner);
  }
  p.restore();
}

// The name column gives the row's label. Positions between it and the lane, or outside the rows
// and columns, give an empty text, which hides the tooltip.
QString GridView::tooltipAt(const QPoint& pos) const {
  const int row = rowAt(pos.y());
  if (row < 0) return {};
  if (pos.x() < NAME_W) return QString::fromStdString(getRowLabel(row));
  const int col = columnAt(pos.x());
  if (col < 0) return {};
  if (row == rows::WATER_HEADER && !state_.gridEls.categoryOpen(row))
    return QString::fromUtf8(collapsedIndicatorTooltip(collapsedWaterIndicator(state_, col)));
  return QString::fromStdString(state_.gridEls.tooltip(row, col));
}

// The scroll area passes the viewport's events through here. Returning true marks the tooltip
// event as handled, so the base class does not see it.
bool GridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = tooltipAt(help->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, viewport());
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void GridView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int row = rowAt(pos.y());
  // A left press in the name column never reaches the callbacks: it toggles a header or group
  // head, or does nothing on other rows. Other buttons there go on to the callbacks without a
  // cell.
  if (row >= 0 && pos.x() < NAME_W && event->button() == Qt::LeftButton) {
    if (isCategoryHeader(row)) toggleCategory(state_, row);
    else if (isGroupHead(row)) toggleGroup(state_, row);
    else return;
    // The rows are rebuilt before the signal, so listeners already see the new layout.
    modelReset();
    emit rowsToggled();
    return;
  }
  if (pointer_.press) pointer_.press(cellAt(pos), event->button(), event->modifiers());
  // A right press calls both callbacks, `press` first, each with the modifier keys.
  if (event->button() == Qt::RightButton && pointer_.contextMenu) pointer_.contextMenu(cellAt(pos), event->modifiers());
  event->accept();
}

void GridView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int row = rowAt(pos.y());
  const int col = columnAt(pos.x());
  bool notAllowed = false;
  bool clickable = false;
  bool crosshair = false;
  if (row == rows::WAVE && col >= 0 && col < state_.gridEls.cols()) {
    // Wave row: a "W" or an import step opens or moves; later cells of a
    // stretch take no press; free cells are picked for a wave.
    const Cell& c = state_.gridEls.at(row, col);
    clickable = c.has(cellflags::WAVE_START) || c.has(cellflags::IMPORT_MARKER);
    notAllowed = !clickable && c.has(cellflags::WAVE_MARKED);
    crosshair = !clickable && !notAllowed;
  } else if (row >= 0 && col >= 0) {
    notAllowed = state_.gridEls.at(row, col).has(cellflags::NOT_ALLOWED);
  } else if (row >= 0 && pos.x() < NAME_W) {
    clickable = isCategoryHeader(row) || isGroupHead(row);
  }
  // Forbidden comes before the hand and the hand before the cross; the arrow is left for
  // everything else.
  viewport()->setCursor(notAllowed  ? Qt::ForbiddenCursor
                        : clickable ? Qt::PointingHandCursor
                        : crosshair ? Qt::CrossCursor
                                    : Qt::ArrowCursor);
  // Called for moves outside the cells too, then with an empty cell, which is why the raw position
  // goes along.
  if (pointer_.move) pointer_.move(cellAt(pos), pos);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  // Reports the cell under the pointer at release, which after a drag need not be the one pressed.
  if (pointer_.release) pointer_.release(cellAt(event->position().toPoint()), event->modifiers());
  event->accept();
}

void GridView::contextMenuEvent(QContextMenuEvent* event) {
  // The right button's press already acted; the system menu never shows.
  event->accept();
}

void GridView::leaveEvent(QEvent* event) {
  if (pointer_.left) pointer_.left();
  QAbstractScrollArea::leaveEvent(event);
}

std::optional<CellPos> GridView::cellAt(QPoint pos) const {
  const int row = rowAt(pos.y());
  const int col = columnAt(pos.x());
  if (row < 0 || col < 0) return std::nullopt;
  return CellPos{row, col};
}

// The row's top in content coordinates, so callers subtract the vertical scroll themselves.
// Returns -1 for a hidden row.
int GridView::rowTop(int row) const {
  for (std::size_t i = 0; i < visibleRows_.size(); ++i)
    if (visibleRows_[i] == row) return static_cast<int>(i) * ROW_H;
  return -1;
}

// Scrolls as far as the ranges allow and tells whether anything moved. At the edge in both
// directions it returns false, so a repeating caller can stop.
bool GridView::scrollByPixels(int dx, int dy) {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  const int oldX = h->value(), oldY = v->value();
  h->setValue(std::clamp(oldX + dx, h->minimum(), h->maximum()));
  v->setValue(std::clamp(oldY + dy, v->minimum(), v->maximum()));
  return h->value() != oldX || v->value() != oldY;
}

// Replaces both lists, so empty lists remove the drag marks. Like the highlights below, they are
// overlays and leave the cell image as it is.
void GridView::setDragLook(std::vector<CellRange> sources, std::vector<CellRange> targets) {
  dragSources_ = std::move(sources);
  dropTargets_ = std::move(targets);
  viewport()->update();
}

// A negative row turns that highlight off. `tint` applies to `row` alone, while `nameRow` gets an
// outline in the name column. Repeating the same values causes no repaint.
void GridView::setRowHighlight(int row, bool tint, int nameRow) {
  if (row == hoverRow_ && tint == hoverTint_ && nameRow == nameHighlightRow_) return;
  hoverRow_ = row;
  hoverTint_ = tint;
  nameHighlightRow_ = nameRow;
  viewport()->update();
}

// A negative column turns its mark off. `bandCol` is tinted over the full height; `headerCol` is
// outlined on the WATER header row only.
void GridView::setColumnHighlight(int bandCol, int headerCol) {
  if (bandCol == bandCol_ && headerCol == headerCol_) return;
  bandCol_ = bandCol;
  headerCol_ = headerCol;
  viewport()->update();
}

// Both end columns are included, so 2..4 is three slots wide less the last gap. A hidden row or a
// reversed range gives an empty rectangle, which paintOverlays() skips.
QRect GridView::rangeRect(const CellRange& r) const {
  const int top = rowTop(r.row);
  if (top < 0 || r.c1 < r.c0) return {};
  const int x = WF_OFFSET + r.c0 * COL_W - horizontalScrollBar()->value();
  return QRect(x, top - verticalScrollBar()->value(), (r.c1 - r.c0 + 1) * COL_W - 1, ROW_H - 1);
}

void GridView::paintOverlays(QPainter& p) {
  const int width = viewport()->width();
  const int height = viewport()->height();
  const int scrollX = horizontalScrollBar()->value();
  p.save();
  if (hoverRow_ >= 0 && hoverTint_) {
    const int top = rowTop(hoverRow_);
    if (top >= 0)
      p.fillRect(QRect(WF_OFFSET, top - verticalScrollBar()->value(), width - WF_OFFSET, ROW_H - 1),
                 QColor(173, 216, 230, 70));
  }
  // Drawn before the clip below is set, because the clip shuts out the name column.
  if (nameHighlightRow_ >= 0) {
    const int top = rowTop(nameHighlightRow_);
    if (top >= 0) {
      p.setPen(QPen(QColor(0x1E, 0x90, 0xFF), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(1, top - verticalScrollBar()->value() + 1, NAME_W - 3, ROW_H - 3));
    }
  }
  // From here on drawing is limited to the lane, so columns and ranges scrolled to the left do not
  // cover the names and times.
  p.setClipRect(QRect(WF_OFFSET, 0, width - WF_OFFSET, height));
  if (bandCol_ >= 0)
    p.fillRect(QRect(WF_OFFSET + bandCol_ * COL_W - scrollX, 0, COL_W - 1, height), QColor(59, 130, 246, 38));
  if (headerCol_ >= 0) {
    const int top = rowTop(rows::WATER_HEADER);
    if (top >= 0) {
      p.setPen(QPen(QColor(0x1E, 0x90, 0xFF), 2));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(WF_OFFSET + headerCol_ * COL_W - scrollX + 1, top - verticalScrollBar()->value() + 1,
                       COL_W - 3, ROW_H - 3));
    }
  }
  for (const CellRange& r : dragSources_) {
    const QRect rect = rangeRect(r);
    if (rect.isEmpty()) continue;
    p.fillRect(rect, QColor(0, 0, 0, 110));  // the source at half strength
    p.setPen(QPen(QColor(0x3B, 0x82, 0xF6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect.adjusted(1, 1, -1, -1));
  }
  // Targets come after sources, so where both cover the same cells the green mark lies on top.
  for (const CellRange& r : dropTargets_) {
    const QRect rect = rangeRect(r);
    if (rect.isEmpty()) continue;
    p.setPen(QPen(QColor(0x22, 0xC5, 0x5E), 2));
    p.setBrush(QColor(34, 197, 94, 50));
    p.drawRect(rect.adjusted(1, 1, -1, -1));
  }
  p.restore();
}

}  // namespace tival
