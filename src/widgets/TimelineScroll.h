#pragma once
#include <QObject>

namespace tival {

// The horizontal scroll position and the playhead shared by the waveform
// band, the marker band and the grid, so the three always line up.
class TimelineScroll : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  int scrollX() const { return scrollX_; }
  // Position of the playhead measured from time 0 of the content.
  double playheadX() const { return playheadX_; }

 public slots:
  // Scrolls the bands; the grid follows unless `syncGrid` is false (during
  // playback the grid catches up only every third frame).
  void setScrollX(int x, bool syncGrid = true) {
    if (x != scrollX_) {
      scrollX_ = x;
      emit scrollChanged(x);
    }
    if (syncGrid) emit gridScrollRequested(scrollX_);
  }
  void syncGrid() { emit gridScrollRequested(scrollX_); }
  // Moves the three playhead lines to WF_OFFSET + x and remembers x.
  void setPlayheadsX(double x) {
    if (x == playheadX_) return;
    playheadX_ = x;
    emit playheadChanged(x);
  }

 signals:
  void scrollChanged(int x);
  void gridScrollRequested(int x);
  void playheadChanged(double x);

 private:
  int scrollX_ = 0;
  double playheadX_ = 0;
};

}  // namespace tival
