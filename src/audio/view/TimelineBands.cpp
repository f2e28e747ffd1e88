/*
 * Draws the waveform and marker bands above the timeline and turns mouse input on them into marker
 * edits or signals. A press picks one gesture, moves feed it and the release ends it; `gesture_`
 * carries that choice between the events. Scroll and playhead positions come from the shared
 * TimelineScroll, whose signals repaint both bands, so the two stay aligned. Three x coordinates
 * are in use: widget pixels, content pixels measured from time 0, and marker positions, which
 * include the label column. The setters store a value and request a repaint, and painting reads
 * the stored state back to front.
 */
#include "audio/view/TimelineBands.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "document/TimeFormat.h"
#include "editor/Markers.h"
#include "widgets/TimelineScroll.h"
#include "document/RowCatalogue.h"

namespace tival {
namespace {

// A playhead scrolled off to the left is skipped, so it isn't drawn over the label column. With a
// 140 px column and the playhead at 1000, a scroll of 900 puts it at 240, while a scroll of 1100
// gives 40 and draws nothing.
void drawPlayhead(QPainter& p, const TimelineScroll& t, int height) {
  const double x = WF_OFFSET + t.playheadX() - t.scrollX();
  if (x < WF_OFFSET) return;
  p.setPen(QPen(QColor(0xFF, 0x3B, 0x3B), 2));
  p.drawLine(QPointF(x, 0), QPointF(x, height));
}

}  // namespace

TimelineBand::TimelineBand(TimelineScroll& timeline, bool selectsLoop, QWidget* parent)
    : QWidget(parent), timeline_(timeline), selectsLoop_(selectsLoop) {
  // Without tracking, Qt sends moves only while a button is held, and the hover cursor would not
  // follow the pointer.
  setMouseTracking(true);
  // A marker drag follows the band's scroll as well as the pointer.
  connect(&timeline_, &TimelineScroll::scrollChanged, this, [this] {
    if (gesture_ == Gesture::MarkerDrag && markers_) markers_->dragTo(lastPointerX_, timeline_.scrollX());
  });
}

// Pointer 340 with scroll 500 and the 140 px label column gives 700, which is 3.5 s at 200 px per
// second. Positions left of the song's start become 0; there is no upper limit here, so receivers
// can get a position past the end.
double TimelineBand::contentX(double pointerX) const {
  return std::max(0.0, pointerX + timeline_.scrollX() - WF_OFFSET);
}

bool TimelineBand::overPlayhead(double pointerX) const {
  const double x = WF_OFFSET + timeline_.playheadX() - timeline_.scrollX();
  // A grab zone of 4 px to either side makes the 2 px line easier to hit.
  return std::abs(pointerX - x) <= 4;
}

void TimelineBand::setMarkers(Markers* markers) {
  markers_ = markers;
  // Moves during a marker drag use `markers_` without a null test, so the drag has to end when the
  // markers are taken away.
  if (!markers_ && gesture_ == Gesture::MarkerDrag) gesture_ = Gesture::None;
  update();
}

std::optional<int> TimelineBand::markerUnder(double pointerX) const {
  // The label column is excluded because markers may be scrolled beneath it. Unlike `contentX`,
  // the lookup keeps the label column's width in the position, since marker positions include it.
  if (!markers_ || pointerX < WF_OFFSET) return std::nullopt;
  return markers_->markerAt(pointerX + timeline_.scrollX());
}

void TimelineBand::mousePressEvent(QMouseEvent* event) {
  const double px = event->position().x();
  if (px < WF_OFFSET) return;
  // Markers come first: over a marker, Shift-click cycles the default colour instead of starting a
  // loop. Removing and cycling leave the gesture at None, so the release that follows does
  // nothing.
  if (const std::optional<int> marker = markerUnder(px)) {
    if (event->button() == Qt::RightButton) {
      markers_->remove(*marker);
    } else if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
      markers_->cycleDefaultColor();
    } else if (event->button() == Qt::LeftButton) {
      gesture_ = Gesture::MarkerDrag;
      // Remembered so that a scroll without pointer movement can continue the drag from the same
      // place.
      lastPointerX_ = px;
      markers_->beginDrag(*marker, px, timeline_.scrollX());
      setCursor(Qt::SizeHorCursor);
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  if (selectsLoop_ && (event->modifiers() & Qt::ShiftModifier)) {
    gesture_ = Gesture::LoopSelect;
    emit loopSelectStarted(contentX(px));
  } else if (!playing_ && overPlayhead(px)) {
    gesture_ = Gesture::PlayheadDrag;
    emit playheadDragStarted();
  } else {
    // The click is reported at release, with the position the pointer has by then.
    gesture_ = Gesture::Click;
  }
}

void TimelineBand::mouseMoveEvent(QMouseEvent* event) {
  const double px = event->position().x();
  switch (gesture_) {
    case Gesture::MarkerDrag:
      lastPointerX_ = px;
      markers_->dragTo(px, timeline_.scrollX());
      break;
    case Gesture::LoopSelect: emit loopSelectMoved(contentX(px)); break;
    case Gesture::PlayheadDrag:
      // Clamped to the visible band, so pulling the pointer outside the widget holds the playhead
      // at the edge of the view.
      emit playheadDragged(contentX(std::clamp(px, double(WF_OFFSET), double(width()))));
      break;
    // Covers hovering and a pending click. Markers show the resize cursor during playback too, the
    // playhead only while stopped.
    default:
      setCursor((!playing_ && px >= WF_OFFSET && overPlayhead(px)) || markerUnder(px) ? Qt::SizeHorCursor
                                                                                        : Qt::ArrowCursor);
  }
}

void TimelineBand::mouseReleaseEvent(QMouseEvent* event) {
  const Gesture g = gesture_;
  // Cleared before anything is emitted: a receiver may scroll the timeline, and with the drag
  // still active the scroll handler would move the marker again.
  gesture_ = Gesture::None;
  if (g == Gesture::MarkerDrag) {
    // A press without a move is also a click on the band.
    if (markers_ && !markers_->endDrag()) emit clicked(contentX(event->position().x()));
    setCursor(Qt::ArrowCursor);
  } else if (g == Gesture::LoopSelect) emit loopSelectEnded();
  else if (g == Gesture::PlayheadDrag) emit playheadDragEnded();
  else if (g == Gesture::Click) emit clicked(contentX(event->position().x()));
}

// Qt sends this in place of the second press. As no gesture is started here, the second release
// emits nothing, and a plain double click gives one `clicked` and one `doubleClicked`.
void TimelineBand::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && event->position().x() >= WF_OFFSET)
    emit doubleClicked(contentX(event->position().x()));
}

bool TimelineBand::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    if (const std::optional<int> m = markerUnder(help->pos().x())) {
      QToolTip::showText(help->globalPos(),
                         QString::fromStdString(Markers::tooltip(markers_->markers()[static_cast<std::size_t>(*m)])),
                         this);
    } else {
      QToolTip::hideText();
      // An ignored tooltip event is offered to the parent widget, so an enclosing tooltip can
      // still appear.
      e->ignore();
    }
    return true;
  }
  return QWidget::event(e);
}

void TimelineBand::drawMarkers(QPainter& p, int fromX, int toX) const {
  // The width test matters as well: an image without width is null and can't be painted on.
  if (!markers_ || !markers_->allShown() || toX <= fromX) return;
  const auto& list = markers_->markers();
  const int scroll = timeline_.scrollX();
  // Markers are full-height and the same all the way down: they are laid
  // over each other in a one-pixel row, which is then stretched over the
  // band, so a crowded view costs one blit however many markers it holds.
  QImage row(toX - fromX, 1, QImage::Format_ARGB32_Premultiplied);
  row.fill(Qt::transparent);
  QPainter rp(&row);
  bool any = false;
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const Marker& m = list[static_cast<std::size_t>(i)];
    if (!m.shown) continue;
    // Position within the row image, whose pixel 0 is `fromX` in the widget.
    const double x = markers_->positionOf(i) - scroll - fromX;
    // The 8 px are the reach of the widest glow ring, so a marker just outside the view still
    // contributes its glow.
    if (x + 8 < 0 || x - 8 > row.width()) continue;
    any = true;
    const QColor c = QColor::fromRgb(Markers::colourOf(m.type).value_or(0x29F27A));
    // A 6 px glow of the marker's own colour at 75 % opacity, fading out.
    for (int ring = 3; ring >= 1; --ring) {
      // Drawn widest first with alpha 0.125, 0.25 and 0.375, so the layers add up towards the 4 px
      // core. The rings reach 8, 6 and 4 px from the centre.
      QColor g = c;
      g.setAlphaF(0.75 * (4 - ring) / 6.0);
      rp.fillRect(QRectF(x - 2 - 2 * ring, 0, 4 + 4 * ring, 1), g);
    }
    rp.fillRect(QRectF(x - 2, 0, 4, 1), c);
  }
  // The painter has to let go of the image before it is drawn onto the band.
  rp.end();
  if (any) p.drawImage(QRect(fromX, 0, row.width(), height()), row);
}

WaveformBand::WaveformBand(TimelineScroll& timeline, QWidget* parent)
    : TimelineBand(timeline, true, parent) {
  setObjectName("waveformBand");
  setFixedHeight(90);
  // `update` is overloaded, and qOverload<> picks the version without arguments.
  connect(&timeline_, &TimelineScroll::scrollChanged, this, qOverload<>(&QWidget::update));
  connect(&timeline_, &TimelineScroll::playheadChanged, this, qOverload<>(&QWidget::update));
}

void WaveformBand::setDurationSec(double seconds) {
  durationSec_ = seconds;
  update();
}

void WaveformBand::setSurface(QImage surface) {
  surface_ = std::move(surface);
  update();
}

void WaveformBand::setLoopStrip(std::optional<std::pair<double, double>> strip) {
  loopStrip_ = strip;
  update();
}

// A fraction from 0 to 1 shows the decoding text and bar; a negative one means that nothing is
// being decoded.
void WaveformBand::setProgress(double fraction) {
  progress_ = fraction;
  update();
}

void WaveformBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x0B, 0x12, 0x23));
  QFont f = font();
  f.setPixelSize(11);
  p.setFont(f);
  const int endX = WF_OFFSET + static_cast<int>(durationSec_ * PX_PER_SEC) - timeline_.scrollX();
  p.save();
  // Keeps the waveform and the placeholder out of the label column; the clip is lifted again
  // before the label is painted.
  p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
  if (!surface_.isNull() && waveformVisible_) {
    // The surface may be narrower than the song (long songs): stretch it.
    const double displayW = std::round(durationSec_ * PX_PER_SEC);
    const double sx = displayW / surface_.width();
    const double left = WF_OFFSET - timeline_.scrollX();
    // Only the visible slice is drawn, with a spare column or so at each end against rounding. For
    // a 600 s song on a 60,000 px surface sx is 2; at scroll 1000 in a 1140 px widget the slice is
    // columns 499 to 1002.
    const int srcFrom = std::max(0, static_cast<int>((WF_OFFSET - left) / sx) - 1);
    const int srcTo = std::min(surface_.width(), static_cast<int>((width() - left) / sx) + 2);
    if (srcTo > srcFrom) {
      const QRectF target(left + srcFrom * sx, 0, (srcTo - srcFrom) * sx, height());
      p.drawImage(target, surface_, QRectF(srcFrom, 0, srcTo - srcFrom, surface_.height()));
    }
  } else {
    const int mid = height() / 2;
    p.setPen(QColor(0x33, 0x41, 0x55));
    p.drawLine(WF_OFFSET, mid, std::min(width(), endX), mid);
    p.setPen(QColor(0x64, 0x74, 0x8B));
    p.drawText(QRect(WF_OFFSET + 8, 0, width() - WF_OFFSET - 16, height()), Qt::AlignCenter,
               progress_ >= 0 ? tr("Decoding song… %1%").arg(qRound(progress_ * 100)) : tr("No audio loaded"));
  }
  p.restore();
  // With a waveform already in place the percentage moves to the top left corner, where it covers
  // little of it.
  if (progress_ >= 0 && !surface_.isNull()) {
    p.setPen(QColor(0xE2, 0xE8, 0xF0));
    p.drawText(QRect(WF_OFFSET + 8, 0, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Decoding song… %1%").arg(qRound(progress_ * 100)));
  }
  p.fillRect(QRect(0, 0, WF_OFFSET, height()), QColor(0x1E, 0x29, 0x3B));
  p.setPen(QColor(0x94, 0xA3, 0xB8));
  p.drawText(QRect(6, 0, WF_OFFSET - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, tr("Waveform"));
  if (loopStrip_) {
    // Above the waveform, below the playhead.
    const double from = WF_OFFSET + loopStrip_->first * PX_PER_SEC - timeline_.scrollX();
    // A loop from 2.0 to 3.5 s is 300 px wide. The outline below is one pixel smaller because its
    // right and bottom lines fall on the far edge, which would otherwise lie outside the fill.
    const double w = (loopStrip_->second - loopStrip_->first) * PX_PER_SEC;
    p.save();
    p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
    p.fillRect(QRectF(from, 0, w, height()), QColor(255, 255, 255, 38));
    p.setPen(QColor(255, 255, 255, 77));
    p.drawRect(QRectF(from, 0, w - 1, height() - 1));
    p.restore();
  }
  if (markers_) {
    // Above the waveform and the loop strip, below the playhead.
    p.save();
    p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
    drawMarkers(p, WF_OFFSET, width());
    p.restore();
  }
  if (progress_ >= 0)
    p.fillRect(QRect(WF_OFFSET, height() - 3, static_cast<int>((width() - WF_OFFSET) * progress_), 3),
               QColor(0x3B, 0x82, 0xF6));
  if (!taskLabel_.isEmpty()) {
    // The box is anchored to the right edge and doesn't scroll. An empty label hides it.
    const QString text = taskLabel_ + QString(" %1%").arg(qRound(taskFraction_ * 100));
    const QRect box(width() - 260, 4, 250, 20);
    p.fillRect(box, QColor(15, 23, 42, 220));
    p.setPen(QColor(0xE2, 0xE8, 0xF0));
    p.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    p.fillRect(QRect(box.left(), box.bottom() - 1, static_cast<int>(box.width() * taskFraction_), 2),
               QColor(0xFF, 0x8C, 0x00));
  }
  // Painted last so that no other layer covers it.
  drawPlayhead(p, timeline_, height());
}

void WaveformBand::setTask(const QString& label, double fraction) {
  taskLabel_ = label;
  // The clamp keeps the bar inside its box and the percentage within 0 to 100.
  taskFraction_ = std::clamp(fraction, 0.0, 1.0);
  update();
}

// Passing false turns loop selection off here: a Shift-press away from markers acts like a plain
// one.
MarkerBand::MarkerBand(TimelineScroll& timeline, QWidget* parent) : TimelineBand(timeline, false, parent) {
  setObjectName("markerBand");
  setFixedHeight(RULER_HEIGHT);
  connect(&timeline_, &TimelineScroll::scrollChanged, this, qOverload<>(&QWidget::update));
  connect(&timeline_, &TimelineScroll::playheadChanged, this, qOverload<>(&QWidget::update));
}

void MarkerBand::setDurationSec(double seconds) {
  durationSec_ = seconds;
  update();
}

void MarkerBand::setColumnCount(int columns) {
  columns_ = std::max(0, columns);
  update();
}

// The marks must be sorted by ascending column, because painting stops at the first one beyond the
// right edge.
void MarkerBand::setNoteMarks(std::vector<NoteMark> marks) {
  noteMarks_ = std::move(marks);
  update();
}

void MarkerBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The label column is finished before the clip is set. The clip then stays in force to the end,
  // so ticks, labels, notes and playhead can't run into it.
  p.fillRect(QRect(0, 0, WF_OFFSET, height()), QColor(0x1E, 0x29, 0x3B));
  QFont f = font();
  f.setPixelSize(10);
  p.setFont(f);
  p.setPen(QColor(0x94, 0xA3, 0xB8));
  p.drawText(QRect(6, 0, WF_OFFSET - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, tr("Markers"));

  // The ruler, as wide as the grid's time columns: a tick every column
  // (20 px), full height every tenth one (each second), labelled m:ss.
  p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
  const int scroll = timeline_.scrollX();
  const int rulerLeft = WF_OFFSET - scroll;
  const int rulerWidth = columns_ * COL_W;
  p.fillRect(QRect(rulerLeft, 0, rulerWidth, height()), QColor(0x0E, 0x15, 0x26));
  // One column more on each side covers ticks that are partly in view. At scroll 1000 in a 1140 px
  // widget the range is 49 to 108. The upper limit is the column count itself, so the ruler ends
  // with a closing tick.
  const int first = std::max(0, scroll / COL_W - 1);
  const int last = std::min(rulerWidth / COL_W, (scroll + width()) / COL_W + 1);
  p.setPen(QPen(QColor(0x91, 0x91, 0x91), 1));
  for (int t = first; t <= last; ++t) {
    // Half a pixel centres the 1 px line on a pixel.
    const double x = rulerLeft + t * COL_W + 0.5;
    const int len = t % 10 == 0 ? RULER_HEIGHT : 12;
    p.drawLine(QPointF(x, height()), QPointF(x, height() - len));
  }
  QFont lf = font();
  lf.setPixelSize(11);
  p.setFont(lf);
  p.setPen(QColor(0xE7, 0xEE, 0xFC));
  const QFontMetrics lfm(lf);
  const int lastSecond = static_cast<int>(std::ceil(columns_ / 10.0));
  // Reaches one second further on both sides, because a label is centred on its tick and may show
  // while the tick is out of view. 125 columns round up to 13 seconds.
  for (int sec = std::max(0, first / 10 - 1); sec <= std::min(lastSecond, last / 10 + 1); ++sec) {
    // The seconds are padded to two digits: 65 gives 1:05.
    const QString label = QString("%1:%2").arg(sec / 60).arg(sec % 60, 2, 10, QChar('0'));
    const double cx = rulerLeft + PX_PER_SEC * sec + 0.5;
    const int w = lfm.horizontalAdvance(label);
    p.drawText(QPointF(cx - w / 2.0, 2 + lfm.ascent()), label);
  }

  // Note marks: a red tag with the note's text at its column, while stopped.
  if (!playing() && noteMarksVisible_ && !noteMarks_.empty()) {
    QFont nf(QStringLiteral("Arial"));
    nf.setPixelSize(11);
    nf.setBold(true);
    p.setFont(nf);
    const QFontMetrics fm(nf);
    for (const NoteMark& m : noteMarks_) {
      const int cx = m.col * COL_W;
      // Marks outside the ruler, such as those left beyond a shortened song, are skipped.
      if (cx < 0 || cx > rulerWidth) continue;
      const int x = rulerLeft + cx;
      if (x > width()) break;  // in column order: the rest lie further right
      const int w = fm.horizontalAdvance(m.text) + 8;
      // The tag extends right from its column, so one that starts behind the label column is drawn
      // as long as its end reaches the view.
      if (x + w < WF_OFFSET) continue;
      p.fillRect(QRect(x, 0, w, 14), QColor(203, 65, 84, static_cast<int>(0.9 * 255)));
      p.setPen(Qt::white);
      p.drawText(QPointF(x + 4, 2 + fm.ascent()), m.text);
    }
  }
  drawPlayhead(p, timeline_, height());
}

}  // namespace tival
