#pragma once
#include <QImage>
#include <optional>
#include <utility>
#include <vector>
#include <QWidget>

namespace tival {

class Markers;
class TimelineScroll;

// Pointer handling shared by the two bands: a click seeks, the playhead can
// be grabbed while stopped, and (waveform band only) a Shift-drag selects
// the loop. Positions are content positions: pointer + scroll − 140 px.
class TimelineBand : public QWidget {
  Q_OBJECT
 public:
  TimelineBand(TimelineScroll& timeline, bool selectsLoop, QWidget* parent);
  // Redraws: the marker band shows its note marks only while stopped.
  void setPlaying(bool playing) {
    playing_ = playing;
    update();
  }
  // The markers drawn on this band and moved, recoloured and deleted by
  // pointer here; nullptr for none.
  void setMarkers(Markers* markers);

 signals:
  void clicked(double contentX);
  void doubleClicked(double contentX);
  void playheadDragStarted();
  void playheadDragged(double contentX);
  void playheadDragEnded();
  void loopSelectStarted(double contentX);
  void loopSelectMoved(double contentX);
  void loopSelectEnded();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;
  double contentX(double pointerX) const;
  // Markers over the full height, each with its glow, between `fromX` and
  // `toX` (band coordinates).
  void drawMarkers(QPainter& p, int fromX, int toX) const;
  bool overPlayhead(double pointerX) const;
  bool playing() const { return playing_; }

  TimelineScroll& timeline_;
  Markers* markers_ = nullptr;

 private:
  enum class Gesture { None, Click, PlayheadDrag, LoopSelect, MarkerDrag };
  std::optional<int> markerUnder(double pointerX) const;
  double lastPointerX_ = 0;
  bool selectsLoop_;
  bool playing_ = false;
  Gesture gesture_ = Gesture::None;
};

// The song waveform band above the grid. Until a song is open it shows its
// empty lane with time 0 at WF_OFFSET, scrolled with the grid.
class WaveformBand : public TimelineBand {
  Q_OBJECT
 public:
  WaveformBand(TimelineScroll& timeline, QWidget* parent = nullptr);
  void setDurationSec(double seconds);
  // A long analysis's label and fraction done over the band (decoding uses
  // `setProgress`); an empty label removes it.
  void setTask(const QString& label, double fraction);
  // The drawn song picture, shown stretched to duration × 200 px.
  void setSurface(QImage surface);
  const QImage& surface() const { return surface_; }
  // Decoding progress (0..1), or a negative value when none runs.
  void setProgress(double fraction);
  // The loop strip from..to seconds; nothing removes it.
  void setLoopStrip(std::optional<std::pair<double, double>> strip);
  // View → Waveform: off, the drawing is fully transparent (the band stays).
  void setWaveformVisible(bool shown) {
    waveformVisible_ = shown;
    update();
  }
  bool waveformVisible() const { return waveformVisible_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double durationSec_ = 60;
  QImage surface_;
  double progress_ = -1;
  QString taskLabel_;
  double taskFraction_ = 0;
  std::optional<std::pair<double, double>> loopStrip_;
  bool waveformVisible_ = true;
};

// A column note as the ruler shows it.
struct NoteMark {
  int col = 0;
  QString text;
};

// The marker band: the time ruler and, while stopped, the column notes.
class MarkerBand : public TimelineBand {
  Q_OBJECT
 public:
  static constexpr int RULER_HEIGHT = 24;
  MarkerBand(TimelineScroll& timeline, QWidget* parent = nullptr);
  void setDurationSec(double seconds);
  // The ruler's labels run to ceil(columns / 10) seconds.
  void setColumnCount(int columns);
  // The notes to mark, in column order; redraws.
  void setNoteMarks(std::vector<NoteMark> marks);
  const std::vector<NoteMark>& noteMarks() const { return noteMarks_; }
  // View → Lyrics: off, the note marks are not drawn (they stay in the grid).
  void setNoteMarksVisible(bool shown) {
    noteMarksVisible_ = shown;
    update();
  }
  bool noteMarksVisible() const { return noteMarksVisible_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double durationSec_ = 60;
  int columns_ = 600;
  std::vector<NoteMark> noteMarks_;
  bool noteMarksVisible_ = true;
};

}  // namespace tival
