#include "audio/view/AudioSyncPalette.h"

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
  add(actions, "Cancel", "syncCancel", [this] { hide(); });
  add(actions, "Save", "syncSave", [this] {
    saveOffset_(pending_);
    hide();
  });
  layout->addLayout(steps);
  layout->addLayout(actions);
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    pending_ = v / 100.0;
    value_->setText(QString::number(pending_, 'f', 1) + "s");
  });
  hide();
}

void AudioSyncPalette::setPending(double seconds) {
  pending_ = std::clamp(seconds, -5.0, 5.0);
  slider_->setValue(static_cast<int>(std::lround(pending_ * 100)));
  value_->setText(QString::number(pending_, 'f', 1) + "s");
}

void AudioSyncPalette::open() {
  setPending(currentOffset_());
  place();
  show();
  raise();
}

void AudioSyncPalette::toggle() {
  if (isVisible()) hide();
  else open();
}

void AudioSyncPalette::place() {
  adjustSize();
  QRect r = rect();
  r.moveCenter(parentWidget()->rect().center());
  move(r.topLeft());
}

QPushButton* AudioSyncPalette::button(const QString& text) const {
  for (auto* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace tival
