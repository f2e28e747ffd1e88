#pragma once
#include <QImage>
#include <QWidget>

namespace tival {

class TimelineScroll;

// The song waveform band above the grid. Until a song is open it shows its
// empty lane with time 0 at WF_OFFSET, scrolled with the grid.
class WaveformBand : public QWidget {
  Q_OBJECT
 public:
  WaveformBand(TimelineScroll& timeline, QWidget* parent = nullptr);
  void setDurationSec(double seconds);
  // The drawn song picture, shown stretched to duration × 200 px.
  void setSurface(QImage surface);
  const QImage& surface() const { return surface_; }
  // Decoding progress (0..1), or a negative value when none runs.
  void setProgress(double fraction);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TimelineScroll& timeline_;
  double durationSec_ = 60;
  QImage surface_;
  double progress_ = -1;
};

// The marker band with the time ruler (markers are drawn here once they exist).
class MarkerBand : public QWidget {
  Q_OBJECT
 public:
  MarkerBand(TimelineScroll& timeline, QWidget* parent = nullptr);
  void setDurationSec(double seconds);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TimelineScroll& timeline_;
  double durationSec_ = 60;
};

}  // namespace tival
