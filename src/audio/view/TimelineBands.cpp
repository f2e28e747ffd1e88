#include "audio/view/TimelineBands.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "document/TimeFormat.h"
#include "widgets/TimelineScroll.h"
#include "document/RowCatalogue.h"

namespace tival {
namespace {

void drawPlayhead(QPainter& p, const TimelineScroll& t, int height) {
  const double x = WF_OFFSET + t.playheadX() - t.scrollX();
  if (x < WF_OFFSET) return;
  p.setPen(QPen(QColor(0xFF, 0x3B, 0x3B), 2));
  p.drawLine(QPointF(x, 0), QPointF(x, height));
}

}  // namespace

TimelineBand::TimelineBand(TimelineScroll& timeline, bool selectsLoop, QWidget* parent)
    : QWidget(parent), timeline_(timeline), selectsLoop_(selectsLoop) {
  setMouseTracking(true);
}

double TimelineBand::contentX(double pointerX) const {
  return std::max(0.0, pointerX + timeline_.scrollX() - WF_OFFSET);
}

bool TimelineBand::overPlayhead(double pointerX) const {
  const double x = WF_OFFSET + timeline_.playheadX() - timeline_.scrollX();
  return std::abs(pointerX - x) <= 4;
}

void TimelineBand::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const double px = event->position().x();
  if (px < WF_OFFSET) return;
  if (selectsLoop_ && (event->modifiers() & Qt::ShiftModifier)) {
    gesture_ = Gesture::LoopSelect;
    emit loopSelectStarted(contentX(px));
  } else if (!playing_ && overPlayhead(px)) {
    gesture_ = Gesture::PlayheadDrag;
    emit playheadDragStarted();
  } else {
    gesture_ = Gesture::Click;
  }
}

void TimelineBand::mouseMoveEvent(QMouseEvent* event) {
  const double px = event->position().x();
  switch (gesture_) {
    case Gesture::LoopSelect: emit loopSelectMoved(contentX(px)); break;
    case Gesture::PlayheadDrag:
      emit playheadDragged(contentX(std::clamp(px, double(WF_OFFSET), double(width()))));
      break;
    default: setCursor(!playing_ && px >= WF_OFFSET && overPlayhead(px) ? Qt::SizeHorCursor : Qt::ArrowCursor);
  }
}

void TimelineBand::mouseReleaseEvent(QMouseEvent* event) {
  const Gesture g = gesture_;
  gesture_ = Gesture::None;
  if (g == Gesture::LoopSelect) emit loopSelectEnded();
  else if (g == Gesture::PlayheadDrag) emit playheadDragEnded();
  else if (g == Gesture::Click) emit clicked(contentX(event->position().x()));
}

void TimelineBand::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->position().x() >= WF_OFFSET) emit doubleClicked(contentX(event->position().x()));
}

WaveformBand::WaveformBand(TimelineScroll& timeline, QWidget* parent)
    : TimelineBand(timeline, true, parent) {
  setObjectName("waveformBand");
  setFixedHeight(90);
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
  p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
  if (!surface_.isNull() && waveformVisible_) {
    // The surface may be narrower than the song (long songs): stretch it.
    const double displayW = std::round(durationSec_ * PX_PER_SEC);
    const double sx = displayW / surface_.width();
    const double left = WF_OFFSET - timeline_.scrollX();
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
    const double w = (loopStrip_->second - loopStrip_->first) * PX_PER_SEC;
    p.save();
    p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
    p.fillRect(QRectF(from, 0, w, height()), QColor(255, 255, 255, 38));
    p.setPen(QColor(255, 255, 255, 77));
    p.drawRect(QRectF(from, 0, w - 1, height() - 1));
    p.restore();
  }
  if (progress_ >= 0)
    p.fillRect(QRect(WF_OFFSET, height() - 3, static_cast<int>((width() - WF_OFFSET) * progress_), 3),
               QColor(0x3B, 0x82, 0xF6));
  drawPlayhead(p, timeline_, height());
}

MarkerBand::MarkerBand(TimelineScroll& timeline, QWidget* parent) : TimelineBand(timeline, false, parent) {
  setObjectName("markerBand");
  setFixedHeight(34);
  connect(&timeline_, &TimelineScroll::scrollChanged, this, qOverload<>(&QWidget::update));
  connect(&timeline_, &TimelineScroll::playheadChanged, this, qOverload<>(&QWidget::update));
}

void MarkerBand::setDurationSec(double seconds) {
  durationSec_ = seconds;
  update();
}

void MarkerBand::setNoteMarks(std::vector<NoteMark> marks) {
  noteMarks_ = std::move(marks);
  update();
}

void MarkerBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x11, 0x18, 0x27));
  p.fillRect(QRect(0, 0, WF_OFFSET, height()), QColor(0x1E, 0x29, 0x3B));
  QFont f = font();
  f.setPixelSize(10);
  p.setFont(f);
  p.setPen(QColor(0x94, 0xA3, 0xB8));
  p.drawText(QRect(6, 0, WF_OFFSET - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, tr("Markers"));

  // Ruler: a tick every tenth, taller every half second, labelled each second.
  p.setClipRect(QRect(WF_OFFSET, 0, width() - WF_OFFSET, height()));
  const int scroll = timeline_.scrollX();
  const int firstTenth = std::max(0, scroll / COL_W);
  const int lastTenth = std::min(columnsForSeconds(durationSec_),
                                 (scroll + width()) / COL_W + 1);
  for (int t = firstTenth; t <= lastTenth; ++t) {
    const int x = WF_OFFSET + t * COL_W - scroll;
    const bool second = t % 10 == 0;
    const int len = second ? 12 : (t % 5 == 0 ? 8 : 4);
    p.setPen(second ? QColor(0xCB, 0xD5, 0xE1) : QColor(0x47, 0x55, 0x69));
    p.drawLine(x, height() - len, x, height());
    if (second) {
      const int s = t / 10;
      p.drawText(x + 3, 12, QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0')));
    }
  }

  // Note marks: a red tag with the note's text at its column, while stopped.
  if (!playing() && noteMarksVisible_ && !noteMarks_.empty()) {
    QFont nf(QStringLiteral("Arial"));
    nf.setPixelSize(11);
    nf.setBold(true);
    p.setFont(nf);
    const QFontMetrics fm(nf);
    for (const NoteMark& m : noteMarks_) {
      const int x = WF_OFFSET + m.col * COL_W - scroll;
      if (x > width()) break;  // in column order: the rest lie further right
      const int w = fm.horizontalAdvance(m.text) + 8;
      if (x + w < WF_OFFSET) continue;
      p.fillRect(QRect(x, 0, w, 14), QColor(203, 65, 84, static_cast<int>(0.9 * 255)));
      p.setPen(Qt::white);
      p.drawText(QRect(x + 4, 0, w - 4, 14), Qt::AlignVCenter | Qt::AlignLeft, m.text);
    }
  }
  drawPlayhead(p, timeline_, height());
}

}  // namespace tival
