#include "simulator/view/SimulatorSection.h"

#include <QLabel>

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <exception>

#include "document/TimeFormat.h"
#include "page/PageContext.h"
#include "simulator/FrameRenderer.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCTL.h"
#include "simulator/ViewSettings.h"
#include "simulator/view/BrightnessDialog.h"
#include "simulator/view/ParticlePerformanceDialog.h"
#include "simulator/view/StatsBadgeButton.h"
#include "util/Log.h"
#include "widgets/CachedLookButton.h"

namespace tival {

namespace {

constexpr QColor AREA_BACKGROUND(0x0a, 0x0f, 0x1a);
constexpr double FALLBACK_REFRESH_HZ = 60.0;

}  // namespace

SimulatorSection::SimulatorSection(PageContext& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      simulator_(std::make_unique<Simulator>(page.scheduler, &page.settings)),
      ctl_(std::make_unique<SimulatorCTL>(*simulator_, page.bus)),
      renderer_(std::make_unique<FrameRenderer>()) {
  setObjectName("simulatorSection");
  setMinimumWidth(400);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);

  // Over the view, repainted with every frame: drawn from its cached look.
  brightnessButton_ = new CachedLookButton(QIcon(":/images/brightness.png"), QString(), this);
  brightnessButton_->setObjectName("simBrightnessButton");
  brightnessButton_->setToolTip("Water Brightness");
  brightnessButton_->setCursor(Qt::PointingHandCursor);
  brightnessButton_->setStyleSheet(
      "QPushButton{background:rgba(15,23,42,0.6);border:1px solid rgba(148,163,184,0.3);"
      "border-radius:6px;} QPushButton:hover{background:rgba(30,41,59,0.9);}");
  connect(brightnessButton_, &QPushButton::clicked, this, &SimulatorSection::openBrightnessDialog);

  badge_ = new StatsBadgeButton(this);
  connect(badge_, &QPushButton::clicked, this, &SimulatorSection::openParticlePerformanceDialog);

  ctl_->onShowBrightnessDialog = [this] { openBrightnessDialog(); };

  loadSettings();

  // The frame loop: once per display frame for the life of the window. The
  // simulator's own gate turns it into about 30 frames per second in low
  // water performance mode.
  frameTimer_ = new QTimer(this);
  frameTimer_->setTimerType(Qt::PreciseTimer);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hz = screen && screen->refreshRate() > 1.0 ? screen->refreshRate() : FALLBACK_REFRESH_HZ;
  frameTimer_->setInterval(static_cast<int>(std::floor(1000.0 / hz)));
  connect(frameTimer_, &QTimer::timeout, this, &SimulatorSection::runFrame);
  start();
}

// Defined here because the header only forward-declares the owned types, and unique_ptr needs them
// complete to delete them. Members go in reverse order, so the command interface is destroyed
// before the simulator it refers to.
SimulatorSection::~SimulatorSection() = default;

void SimulatorSection::start() {
  // Calling start() again is harmless; restarting an active timer would delay its next frame.
  if (!frameTimer_->isActive()) frameTimer_->start();
}

void SimulatorSection::loadSettings() {
  const int water = ViewSettings::brightnessPercentFromSetting(page_.settings.get(ViewSettings::WATER_BRIGHTNESS_KEY));
  const int background =
      ViewSettings::brightnessPercentFromSetting(page_.settings.get(ViewSettings::BACKGROUND_BRIGHTNESS_KEY));
  // Settings hold percent, the renderer takes a factor: 100 becomes 1.0.
  renderer_->setWaterBrightness(water / 100.0);
  renderer_->setBackgroundBrightness(background / 100.0);
  areaHeight_ = ViewSettings::heightFromSetting(page_.settings.get(ViewSettings::HEIGHT_KEY));
  // The widget is taller than the area by the handle bar, so an area of 450 makes a widget of 460.
  setFixedHeight(areaHeight_ + DRAG_BAR_H);
}

// Callers apply the new value before storing it, so a failed save costs only its persistence. The
// exception is logged here and does not travel into the Qt event handlers.
void SimulatorSection::store(const char* key, const std::string& value) {
  try {
    page_.settings.set(key, value);
  } catch (const std::exception& e) {
    Log::warn(std::string("Could not save ") + key + ": " + e.what());
  }
}

// ---- frame loop ---------------------------------------------------------------

void SimulatorSection::runFrame() {
  // Read on each frame because the window can move to a screen with another pixel ratio.
  const double ratio = std::max(1.0, devicePixelRatioF());
  if (ratio != renderer_->frame().devicePixelRatio()) renderer_->setDevicePixelRatio(ratio);
  // When tick() returns false the frame is skipped whole: no drawing, no badge update, no repaint
  // and no callback.
  if (!simulator_->tick(page_.scheduler.nowMs())) return;
  renderer_->draw(*simulator_);
  if (!hasDrawnFrame_) {
    // Every pool is integrated here on the CPU; the host's GPU integrator
    // would cost more in transfers than it saves. A GPU test run before this
    // first frame has already named its device, which stays.
    hasDrawnFrame_ = true;
    if (page_.statusBar.gpu.empty()) page_.statusBar.setGpu("CPU");
  }
  const std::string& text = simulator_->badge().text();
  // Setting the text and measuring the badge is done only when the text has changed, not on each
  // frame.
  if (text != badgeText_) {
    badgeText_ = text;
    badge_->setText(QString::fromStdString(text));
    badge_->adjustSize();
  }
  // Only schedules the repaint, so the callback below runs with the new frame in the buffer but
  // before it is on screen.
  update(viewRect());
  if (frameDrawn_) frameDrawn_();
}

// ---- geometry -------------------------------------------------------------------

double SimulatorSection::viewScale() const { return ViewSettings::viewScale(areaHeight_); }

QRect SimulatorSection::viewRect() const {
  // Scaled uniformly about its top centre.
  const int w = static_cast<int>(std::lround(VIEW_W * viewScale()));
  // In a window narrower than the view, x turns negative and both sides are cut equally: 1600 px
  // in 1200 px starts at −200.
  return QRect((width() - w) / 2, 0, w, areaHeight_);
}

namespace {
constexpr int SHOWN_TIME_MARGIN_PX = 8;
}  // namespace

void SimulatorSection::placeOverlays() {
  // The button and the badge belong to the view: they move and shrink with it.
  const QRect view = viewRect();
  // Sizes and offsets are given for the unscaled view. At scale 0.5 the button shrinks from 30 to
  // 15 px and its offset 1549 becomes 775 after rounding.
  const double s = viewScale();
  auto scaled = [s](double v) { return static_cast<int>(std::lround(v * s)); };
  brightnessButton_->setFixedSize(scaled(BRIGHTNESS_BUTTON_SIZE), scaled(BRIGHTNESS_BUTTON_SIZE));
  brightnessButton_->setIconSize(QSize(scaled(BRIGHTNESS_ICON_SIZE), scaled(BRIGHTNESS_ICON_SIZE)));
  brightnessButton_->move(view.x() + scaled(BRIGHTNESS_BUTTON_X), scaled(BRIGHTNESS_BUTTON_Y));
  badge_->setScale(s);
  badge_->move(view.x() + scaled(BADGE_X), scaled(BADGE_Y));
  // This margin is not scaled, so the label keeps its distance from the corner at each height.
  if (shownTime_) shownTime_->move(view.x() + SHOWN_TIME_MARGIN_PX, SHOWN_TIME_MARGIN_PX);
}

// The label is created the first time a time is shown; before that, an empty value does nothing.
void SimulatorSection::setShownTime(std::optional<double> timeSec) {
  if (!timeSec) {
    if (shownTime_) shownTime_->hide();
    return;
  }
  if (!shownTime_) {
    shownTime_ = new QLabel(this);
    shownTime_->setObjectName("shownTime");
    shownTime_->setToolTip(tr("The moment the fountain shows; the playhead stands elsewhere"));
    shownTime_->setStyleSheet("QLabel{color:#e0e0e0;background:rgba(0,0,0,150);border-radius:4px;padding:2px 6px;}");
  }
  shownTime_->setText(tr("showing %1").arg(QString::fromStdString(fmt(*timeSec))));
  shownTime_->adjustSize();
  // Moves the label to its corner before it is shown, since a new label has not been placed yet.
  placeOverlays();
  shownTime_->show();
  shownTime_->raise();
}

void SimulatorSection::resizeEvent(QResizeEvent* event) {
  placeOverlays();
  // The window or the area changed size: lay the nozzles out again (the
  // height handle also asks for this 50 ms after a height change).
  if (event->size() != event->oldSize()) simulator_->resize();
}

// Can be called many times during a drag. The picture follows at once through its scale, while the
// delayed layout is shared by the calls that arrive within one delay.
void SimulatorSection::applyHeight(int height) {
  areaHeight_ = std::clamp(height, ViewSettings::MIN_HEIGHT, ViewSettings::MAX_HEIGHT);
  setFixedHeight(areaHeight_ + DRAG_BAR_H);
  placeOverlays();
  // Repaints the whole widget, because the frame loop refreshes only the view and would leave the
  // surroundings and the bar stale.
  update();
  // One pending timer is enough: resize() runs when it fires, after the heights set in the
  // meantime have been applied.
  if (!isRelayoutPending_) {
    isRelayoutPending_ = true;
    // Passing this as context drops the call if the section is destroyed before the delay ends.
    QTimer::singleShot(static_cast<int>(ViewSettings::RELAYOUT_DELAY_MS), this, [this] {
      isRelayoutPending_ = false;
      simulator_->resize();
    });
  }
}

// ---- painting ---------------------------------------------------------------------

void SimulatorSection::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const FrameBuffer& frame = renderer_->frame();
  // A frame's own repaint covers the view only; the area around it and the
  // height bar are painted when they are exposed.
  const QRegion exposed = event->region();
  // The frame covers the view; only the area around it is filled.
  const QRegion around = (frame.isEmpty() ? QRegion(rect()) : QRegion(rect()).subtracted(viewRect())) & exposed;
  for (const QRect& r : around) p.fillRect(r, AREA_BACKGROUND);
  if (!frame.isEmpty() && !copyFrameStraight(p)) {
    // The frame is opaque 0xffRRGGBB words: wrapped, not copied.
    QImage image(reinterpret_cast<const uchar*>(frame.pixels()), frame.width(), frame.height(),
                 frame.width() * 4, QImage::Format_RGB32);
    image.setDevicePixelRatio(frame.devicePixelRatio());
    if (areaHeight_ != VIEW_H) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(viewRect()), image);
  }
  // The height handle: a faint cyan line across the bar below the area.
  const QRect bar(0, areaHeight_, width(), DRAG_BAR_H);
  if (!exposed.intersects(bar)) return;
  p.fillRect(bar, AREA_BACKGROUND);
  p.setPen(QColor(34, 211, 238, 90));
  p.drawLine(0, bar.y() + DRAG_BAR_H / 2, width(), bar.y() + DRAG_BAR_H / 2);
}

bool SimulatorSection::copyFrameStraight(QPainter& p) {
  // Straight into the image the painter paints, when that is a 32-bit
  // image that takes the frame's opaque words as they are, the view is not
  // scaled, and every pixel of the view is to be painted (nothing above it
  // in the window is left out of this paint). Otherwise the painter draws
  // the frame, one row at a time on this thread.
  if (areaHeight_ != VIEW_H || p.hasClipping()) return false;
  QPaintEngine* engine = p.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied) {
    return false;
  }
  // bits() below must not make a copy of an image the painter is painting.
  if (!image->isDetached()) return false;
  const QTransform transform = p.deviceTransform();
  if (transform.type() > QTransform::TxScale) return false;
  const QRectF mapped = transform.mapRect(QRectF(viewRect()));
  const QRect target = mapped.toRect();
  const FrameBuffer& frame = renderer_->frame();
  if (QRectF(target) != mapped || target.size() != QSize(frame.width(), frame.height()) ||
      !image->rect().contains(target)) {
    return false;
  }
  const QRegion clip = engine->systemClip();
  if (!clip.isEmpty() && !QRegion(target).subtracted(clip).isEmpty()) return false;
  const auto stride = static_cast<std::size_t>(image->bytesPerLine()) / sizeof(std::uint32_t);
  auto* pixels = reinterpret_cast<std::uint32_t*>(image->bits());
  renderer_->copyFrameTo(pixels + static_cast<std::size_t>(target.y()) * stride + target.x(), stride);
  ++straightCopies_;
  return true;
}

// ---- height handle -----------------------------------------------------------------

bool SimulatorSection::isOnHandle(const QPoint& pos) const { return pos.y() >= areaHeight_; }

void SimulatorSection::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isOnHandle(event->position().toPoint())) {
    isDragging_ = true;
    dragStartHeight_ = areaHeight_;
    // Global coordinates do not depend on the widget's own geometry, which changes during the
    // drag.
    dragStartY_ = event->globalPosition().y();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void SimulatorSection::mouseMoveEvent(QMouseEvent* event) {
  if (isDragging_) {
    const int movement = static_cast<int>(std::lround(event->globalPosition().y() - dragStartY_));
    // Works from the height at the press plus the whole movement since, not from the last step, so
    // rounding does not add up over many moves.
    applyHeight(ViewSettings::dragHeight(dragStartHeight_, movement));
    event->accept();
    return;
  }
  setCursor(isOnHandle(event->position().toPoint()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

void SimulatorSection::mouseReleaseEvent(QMouseEvent* event) {
  if (isDragging_ && event->button() == Qt::LeftButton) {
    isDragging_ = false;
    // Saved once when the drag ends, so the moves in between write no settings.
    store(ViewSettings::HEIGHT_KEY, std::to_string(areaHeight_));
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- dialogs ---------------------------------------------------------------------------

BrightnessDialog* SimulatorSection::brightnessDialog() {
  if (!brightnessDialog_) {
    // Parented to the top-level window so that the backdrop covers all of it, not just this
    // section; the parent also deletes it.
    brightnessDialog_ = new BrightnessDialog(window());
    // Starts from the renderer's current factors, turned back into percent; rounding keeps a value
    // such as 0.29 from being cut to 28.
    brightnessDialog_->setValues(static_cast<int>(std::lround(renderer_->waterBrightness() * 100)),
                                 static_cast<int>(std::lround(renderer_->backgroundBrightness() * 100)));
    // Takes effect on the next drawn frame and is stored with each slider change.
    brightnessDialog_->onWaterChanged = [this](int percent) {
      renderer_->setWaterBrightness(percent / 100.0);
      store(ViewSettings::WATER_BRIGHTNESS_KEY, std::to_string(percent));
    };
    brightnessDialog_->onBackgroundChanged = [this](int percent) {
      renderer_->setBackgroundBrightness(percent / 100.0);
      store(ViewSettings::BACKGROUND_BRIGHTNESS_KEY, std::to_string(percent));
    };
  }
  return brightnessDialog_;
}

ParticlePerformanceDialog* SimulatorSection::particlePerformanceDialog() {
  if (!performanceDialog_) {
    performanceDialog_ = new ParticlePerformanceDialog(window());
    performanceDialog_->onLevelChosen = [this](int level) {
      // Passes the settings along with the level, unlike the brightness callbacks, which save
      // through store().
      simulator_->chooseLoadLevel(level, &page_.settings);
    };
  }
  return performanceDialog_;
}

void SimulatorSection::openBrightnessDialog() { brightnessDialog()->open(); }

void SimulatorSection::openParticlePerformanceDialog() {
  // The level is read at each opening because the dialog keeps none of its own to start from.
  particlePerformanceDialog()->open(simulator_->load().loadLevel());
}

bool SimulatorSection::dropCaches() { return renderer_->dropBackgroundGradient(); }

}  // namespace tival
