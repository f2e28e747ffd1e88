#pragma once
#include <functional>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPainter;
class QPushButton;
class QTimer;

namespace tival {

struct PageContext;
class BrightnessDialog;
class FrameRenderer;
class ParticlePerformanceDialog;
class Simulator;
class SimulatorCTL;
class StatsBadgeButton;

// The simulator area at the top of the window: the fountain view (the
// simulator's own 1600 × 450 frame, drawn by its renderer and blitted once
// per display frame, centred and scaled with the area's height), the
// brightness button, the statistics badge and, below the area, the 10 px
// height handle. It owns the page's simulator and its command interface,
// which listens on the page's message bus from construction on. Every size
// change of the area (the window's width, the height handle) re-lays the
// simulator's nozzles.
class SimulatorSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int VIEW_W = 1600;
  static constexpr int VIEW_H = 450;
  static constexpr int DRAG_BAR_H = 10;
  static constexpr int BRIGHTNESS_BUTTON_X = 1549;
  static constexpr int BRIGHTNESS_BUTTON_Y = 41;
  static constexpr int BRIGHTNESS_BUTTON_SIZE = 30;
  static constexpr int BRIGHTNESS_ICON_SIZE = 20;
  static constexpr int BADGE_X = 1275;
  static constexpr int BADGE_Y = 41;

  explicit SimulatorSection(PageContext& page, QWidget* parent = nullptr);
  ~SimulatorSection() override;

  // Starts the frame loop (display frames, for the life of the window).
  void start();
  // One display frame at the page clock's time: step, draw, badge, blit.
  void runFrame();

  Simulator& simulator() { return *simulator_; }
  FrameRenderer& renderer() { return *renderer_; }
  // Memory pressure: the renderer's background gradient is built again at
  // the next frame. True when there was one to drop.
  bool dropCaches();
  int areaHeight() const { return areaHeight_; }
  double viewScale() const;
  QRect viewRect() const;

  QPushButton* brightnessButton() const { return brightnessButton_; }
  StatsBadgeButton* badge() const { return badge_; }
  BrightnessDialog* brightnessDialog();
  ParticlePerformanceDialog* particlePerformanceDialog();
  void openBrightnessDialog();
  void openParticlePerformanceDialog();

  // "showing M:SS.T" in the view's corner: the moment the fountain shows
  // when it is not the playhead's; hidden for none.
  void setShownTime(std::optional<double> timeSec);
  QLabel* shownTimeLabel() const { return shownTime_; }

  // Runs after every drawn display frame (the video recorder copies it).
  void setFrameDrawn(std::function<void()> onFrame) { frameDrawn_ = std::move(onFrame); }
  // Repaints that copied the frame straight into the window's buffer (for
  // tests).
  int straightCopies() const { return straightCopies_; }

  // The height handle: sets the area's height at once (held to 200–450),
  // re-lays the simulator 50 ms later.
  void applyHeight(int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void placeOverlays();
  void loadSettings();
  void store(const char* key, const std::string& value);
  bool isOnHandle(const QPoint& pos) const;
  bool copyFrameStraight(QPainter& painter);

  PageContext& page_;
  QLabel* shownTime_ = nullptr;
  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<SimulatorCTL> ctl_;
  std::unique_ptr<FrameRenderer> renderer_;
  QTimer* frameTimer_ = nullptr;
  QPushButton* brightnessButton_;
  StatsBadgeButton* badge_;
  BrightnessDialog* brightnessDialog_ = nullptr;
  ParticlePerformanceDialog* performanceDialog_ = nullptr;
  std::string badgeText_;
  bool hasDrawnFrame_ = false;
  int straightCopies_ = 0;
  int areaHeight_ = VIEW_H;
  bool isDragging_ = false;
  int dragStartHeight_ = VIEW_H;
  double dragStartY_ = 0.0;
  bool isRelayoutPending_ = false;
  std::function<void()> frameDrawn_;
};

}  // namespace tival
