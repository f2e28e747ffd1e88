/*
 * Lets the user try out an offset and hand it to the owner through a callback. Opening loads the
 * current offset into `pending_`; the slider, the step buttons and a finished calibration then
 * change that value, and Save passes it on. Calibration is a timed run: it starts the clicks,
 * collects taps stamped with the heard position, and ends on a timer with a proposed offset or a
 * request to try again. The slider and `pending_` update each other, so code should change the
 * value through `setPending`.
 */
#include "audio/view/AudioSyncPalette.h"

#include <QKeyEvent>
#include <QTimer>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace tival {

AudioSyncPalette::AudioSyncPalette(std::function<double()> currentOffset, std::function<void(double)> saveOffset,
                                   QWidget* parent)
    : QFrame(parent), currentOffset_(std::move(currentOffset)), saveOffset_(std::move(saveOffset)) {
  setObjectName("audioSyncPalette");
  setFixedWidth(380);
  setStyleSheet("#audioSyncPalette{background:#1e293b;border:1px solid #334155;border-radius:8px;}"
                "QLabel{color:#e2e8f0;font-size:12px;} QLabel#syncTitle{color:#60a5fa;font-size:15px;font-weight:bold;}"
                "QLabel#syncValue{font-size:20px;font-weight:bold;}"
                "QPushButton{color:#e2e8f0;background:rgba(148,163,184,0.2);border:none;border-radius:4px;padding:5px 10px;}"
                "QPushButton#syncSave{background:#3b82f6;color:white;}");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 16, 18, 16);
  auto* title = new QLabel(QString::fromUtf8("\xF0\x9F\x8E\xB5 Audio Sync Adjustment"), this);
  title->setObjectName("syncTitle");
  layout->addWidget(title);
  auto* text = new QLabel(
      tr("If the playhead doesn't match what you're hearing, adjust the offset below. Positive values delay the "
         "audio, negative values advance it. If you notice a large drift, please report it together with your "
         "display refresh rate and operating system version."),
      this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* captions = new QHBoxLayout();
  captions->addWidget(new QLabel(tr("Audio Early"), this));
  captions->addStretch(1);
  captions->addWidget(new QLabel(tr("Perfect Sync"), this));
  captions->addStretch(1);
  captions->addWidget(new QLabel(tr("Audio Late"), this));
  layout->addLayout(captions);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(-500, 500);  // hundredths of a second
  layout->addWidget(slider_);
  value_ = new QLabel(this);
  value_->setObjectName("syncValue");
  value_->setAlignment(Qt::AlignCenter);
  layout->addWidget(value_);
  auto* caption = new QLabel(tr("Current Offset"), this);
  caption->setAlignment(Qt::AlignCenter);
  layout->addWidget(caption);
  auto* steps = new QHBoxLayout();
  auto* actions = new QHBoxLayout();
  // `f` is copied into the connection because the parameter is gone once `add` returns, long
  // before a click.
  auto add = [this](QHBoxLayout* row, const QString& label, const char* name, std::function<void()> f) {
    auto* b = new QPushButton(label, this);
    b->setObjectName(name);
    connect(b, &QPushButton::clicked, this, [f] { f(); });
    row->addWidget(b);
  };
  add(steps, "-1.0s", "syncMinus", [this] { setPending(pending_ - 1); });
  add(steps, "Reset", "syncReset", [this] { setPending(0); });
  add(steps, "+1.0s", "syncPlus", [this] { setPending(pending_ + 1); });
  actions->addStretch(1);
  // Cancel needs no reset: the next `open` overwrites the pending value with the current offset.
  add(actions, "Cancel", "syncCancel", [this] { hide(); });
  add(actions, "Save", "syncSave", [this] {
    saveOffset_(pending_);
    hide();
  });
  layout->addLayout(steps);
  calibrationRow_ = new QWidget(this);
  auto* calRow = new QVBoxLayout(calibrationRow_);
  calRow->setContentsMargins(0, 6, 0, 6);
  auto* calButtons = new QHBoxLayout();
  auto* calibrate = new QPushButton(QString::fromUtf8("\xF0\x9F\x8E\xAF Calibrate"), calibrationRow_);
  calibrate->setObjectName("syncCalibrate");
  calibrate->setToolTip(tr("Play a few bars of clicks and tap along to measure how late the audio is heard"));
  tapButton_ = new QPushButton(tr("Tap"), calibrationRow_);
  tapButton_->setObjectName("syncTap");
  tapButton_->setEnabled(false);
  calButtons->addWidget(calibrate);
  calButtons->addWidget(tapButton_);
  calButtons->addStretch(1);
  calRow->addLayout(calButtons);
  calibrationText_ = new QLabel(calibrationRow_);
  calibrationText_->setWordWrap(true);
  calibrationText_->setText(tr("Calibrate: tap along to four bars of clicks (T or the Tap button)."));
  calRow->addWidget(calibrationText_);
  layout->addWidget(calibrationRow_);
  // Hidden explicitly, so showing the palette doesn't reveal the row. It stays out of sight until
  // `setCalibration` supplies both functions.
  calibrationRow_->hide();
  calibrationEnd_ = new QTimer(this);
  calibrationEnd_->setSingleShot(true);
  connect(calibrationEnd_, &QTimer::timeout, this, &AudioSyncPalette::finishCalibration);
  connect(tapButton_, &QPushButton::clicked, this, &AudioSyncPalette::tap);
  // Pressing it again during a run discards the earlier taps and restarts the timer. The state is
  // ready before the clicks start, so a tap on the first click counts.
  connect(calibrate, &QPushButton::clicked, this, [this] {
    calibration_ = std::make_unique<LatencyCalibration>();
    calibrating_ = true;
    tapButton_->setEnabled(true);
    calibrationText_->setText(tr("Tap along with the clicks: 0 taps"));
    playClicks_();
    // The extra 300 ms leave room for a late tap on the last click.
    calibrationEnd_->start(static_cast<int>(LatencyCalibration::lengthSec() * 1000) + 300);
    setFocus();
  });
  layout->addLayout(actions);
  // The slider holds hundredths, so a change of its value rounds the pending offset to that step:
  // position 125 means 1.25 s. The label shows one decimal.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    pending_ = v / 100.0;
    value_->setText(QString::number(pending_, 'f', 1) + "s");
  });
  hide();
}

// Both functions are needed, and passing an empty one hides the row again. The calibrate button
// sits in that row, which is why a run can call them without testing them first.
void AudioSyncPalette::setCalibration(std::function<void()> playClicks, std::function<double()> heardSec) {
  playClicks_ = std::move(playClicks);
  heardSec_ = std::move(heardSec);
  calibrationRow_->setVisible(playClicks_ && heardSec_);
}

// Ignored outside a run, so a stray call neither records a tap nor asks for the heard position.
void AudioSyncPalette::tap() {
  if (!calibrating_ || !calibration_) return;
  calibration_->tap(heardSec_());
  calibrationText_->setText(tr("Tap along with the clicks: %n tap(s)", nullptr, calibration_->tapCount()));
}

// Reached from the timer or by a direct call, hence the explicit stop; the flag makes a second
// call do nothing. With no proposal the pending value stays as it was.
void AudioSyncPalette::finishCalibration() {
  if (!calibrating_ || !calibration_) return;
  calibrating_ = false;
  calibrationEnd_->stop();
  tapButton_->setEnabled(false);
  if (const std::optional<double> offset = calibration_->proposedOffset()) {
    setPending(*offset);
    calibrationText_->setText(tr("Measured offset: %1s. Save to use it.").arg(QString::number(*offset, 'f', 2)));
  } else {
    calibrationText_->setText(tr("Not enough taps near the clicks to measure. Try again."));
  }
}

void AudioSyncPalette::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is excluded so that holding T counts as one tap; those repeats go on to the base
  // class.
  if (calibrating_ && event->key() == Qt::Key_T && !event->isAutoRepeat()) {
    tap();
    return;
  }
  QFrame::keyPressEvent(event);
}

void AudioSyncPalette::setPending(double seconds) {
  pending_ = std::clamp(seconds, -5.0, 5.0);
  // Qt emits valueChanged only when the position really changes. On a first open with offset 0 the
  // slider is already at 0 and stays silent, so the label has to be set here as well or it would
  // be empty.
  slider_->setValue(static_cast<int>(std::lround(pending_ * 100)));
  value_->setText(QString::number(pending_, 'f', 1) + "s");
}

void AudioSyncPalette::open() {
  setPending(currentOffset_());
  // Placed before it is shown, so it doesn't appear at an old position first.
  place();
  show();
  raise();
}

void AudioSyncPalette::toggle() {
  if (isVisible()) hide();
  else open();
}

// The size is settled first because centring depends on it, and the calibration row may have
// changed it. The coordinates are the parent's, so the palette needs a parent widget.
void AudioSyncPalette::place() {
  adjustSize();
  QRect r = rect();
  r.moveCenter(parentWidget()->rect().center());
  move(r.topLeft());
}

// Matches the full visible label, icon included, and gives null when no button has it.
QPushButton* AudioSyncPalette::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace tival
