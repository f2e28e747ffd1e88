/*
 * Builds a see-through widget over the whole window with a slider panel on top, and reports slider
 * moves through two optional callbacks. A slider change first rewrites its label and then calls
 * the callback, while setValues does the labels itself with signals blocked. open() sizes the
 * backdrop before it works out where the panel slides to, and an event filter on the window keeps
 * both in place when the window is resized.
 */
#include "simulator/view/BrightnessDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "simulator/ViewSettings.h"

namespace tival {

namespace {

QSlider* percentSlider(QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  // The range comes before the value because a new QSlider spans 0–99 and setValue clamps to the
  // range in force.
  slider->setRange(ViewSettings::BRIGHTNESS_MIN_PERCENT, ViewSettings::BRIGHTNESS_MAX_PERCENT);
  slider->setSingleStep(1);
  slider->setPageStep(10);
  slider->setValue(ViewSettings::BRIGHTNESS_DEFAULT_PERCENT);
  return slider;
}

QWidget* captions(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  const char* const texts[] = {"0% Dark", "100% Normal", "200% Bright"};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromUtf8(texts[i]), row);
    label->setObjectName("brightnessCaption");
    label->setAlignment(i == 0 ? Qt::AlignLeft : i == 1 ? Qt::AlignHCenter : Qt::AlignRight);
    // Equal stretch gives each caption a third of the row; with the alignments above, they sit
    // under the slider's left end, middle and right end.
    layout->addWidget(label, 1);
  }
  return row;
}

QString valueText(const char* heading, int percent) {
  return QString::fromUtf8(heading) + QString::fromStdString(ViewSettings::percentText(percent));
}

}  // namespace

BrightnessDialog::BrightnessDialog(QWidget* window) : QWidget(window) {
  // This widget is the backdrop: it covers the window and shows nothing.
  setObjectName("brightnessBackdrop");
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  // A child widget does not follow its parent's size by itself, so resizes of the window are
  // caught in eventFilter.
  window->installEventFilter(this);

  panel_ = new QWidget(this);
  panel_->setObjectName("brightnessPanel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setFixedWidth(PANEL_WIDTH);
  panel_->setStyleSheet(
      "#brightnessPanel{background:rgba(15,23,42,0.92);border:1px solid rgba(148,163,184,0.35);"
      "border-radius:12px;} QLabel{color:#e2e8f0;} #brightnessCaption{color:#94a3b8;font-size:11px;}"
      "QPushButton{background:transparent;color:#cbd5e1;border:none;font-size:18px;}"
      "QPushButton:hover{color:#ffffff;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(18, 14, 18, 16);
  layout->setSpacing(6);

  waterText_ = new QLabel(valueText("Water Brightness: ", 100), panel_);
  waterSlider_ = percentSlider(panel_);
  backgroundText_ = new QLabel(valueText("Background Brightness: ", 100), panel_);
  backgroundSlider_ = percentSlider(panel_);
  layout->addWidget(waterText_);
  layout->addWidget(waterSlider_);
  layout->addWidget(captions(panel_));
  layout->addSpacing(8);
  layout->addWidget(backgroundText_);
  layout->addWidget(backgroundSlider_);
  layout->addWidget(captions(panel_));

  // The button is in no layout; place() puts it in the panel's top right corner.
  closeButton_ = new QPushButton(QString::fromUtf8("×"), panel_);
  closeButton_->setObjectName("brightnessClose");
  closeButton_->setFixedSize(28, 28);
  closeButton_->setCursor(Qt::PointingHandCursor);
  connect(closeButton_, &QPushButton::clicked, this, &BrightnessDialog::close);

  connect(waterSlider_, &QSlider::valueChanged, this, [this](int value) {
    waterText_->setText(valueText("Water Brightness: ", value));
    if (onWaterChanged) onWaterChanged(value);
  });
  connect(backgroundSlider_, &QSlider::valueChanged, this, [this](int value) {
    backgroundText_->setText(valueText("Background Brightness: ", value));
    if (onBackgroundChanged) onBackgroundChanged(value);
  });
  panel_->adjustSize();
}

void BrightnessDialog::setValues(int waterPercent, int backgroundPercent) {
  // Blocking the signals keeps the callbacks silent but also stops the label updates tied to
  // valueChanged, so the labels are set by hand below.
  const QSignalBlocker blockWater(waterSlider_);
  const QSignalBlocker blockBackground(backgroundSlider_);
  waterSlider_->setValue(waterPercent);
  backgroundSlider_->setValue(backgroundPercent);
  waterText_->setText(valueText("Water Brightness: ", waterPercent));
  backgroundText_->setText(valueText("Background Brightness: ", backgroundPercent));
}

void BrightnessDialog::place() {
  setGeometry(parentWidget()->rect());
  // The panel must have its final size before its width is used for the button: 420 − 28 − 6 puts
  // it at x = 386.
  panel_->adjustSize();
  closeButton_->move(panel_->width() - closeButton_->width() - 6, 6);
}

void BrightnessDialog::open() {
  // Must come first, as the slide target below is centred with the backdrop's new width: in a 1600
  // px window x is (1600 − 420) / 2 = 590.
  place();
  show();
  raise();
  // Slides down into place.
  const QPoint target((width() - panel_->width()) / 2, PANEL_TOP);
  auto* slide = new QPropertyAnimation(panel_, "pos", this);
  slide->setDuration(SLIDE_MS);
  // Starts with the panel's bottom edge on the window's top edge, so it is fully out of view.
  slide->setStartValue(QPoint(target.x(), -panel_->height()));
  slide->setEndValue(target);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  // Each opening creates its own animation, which deletes itself when it ends.
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void BrightnessDialog::close() { hide(); }

void BrightnessDialog::mousePressEvent(QMouseEvent* event) {
  // A click anywhere outside the panel lands on the backdrop.
  if (!panel_->geometry().contains(event->position().toPoint())) close();
}

bool BrightnessDialog::eventFilter(QObject* watched, QEvent* event) {
  // While hidden there is nothing to adjust, since open() places everything anew.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
    place();
    // place() leaves the panel's position alone, so it is centred again here.
    panel_->move((width() - panel_->width()) / 2, PANEL_TOP);
  }
  // The event is only observed; the window still handles it.
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
