/*
 * Shows a panel for choosing a load level by slider or preset button, over a backdrop that dims
 * the window. Both inputs end in choose(), which brings label and slider into line and then
 * reports the level through onLevelChosen. open() shows the current level without reporting it.
 * Levels are divided by the slider step on the way into the slider and multiplied by it on the way
 * out.
 */
#include "simulator/view/ParticlePerformanceDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "simulator/LoadControl.h"

namespace tival {

ParticlePerformanceDialog::ParticlePerformanceDialog(QWidget* window) : QWidget(window) {
  setObjectName("particlePerformanceBackdrop");
  hide();
  // The backdrop has to follow the window's size, which Qt does not do for a child outside a
  // layout; eventFilter handles it.
  window->installEventFilter(this);

  panel_ = new QWidget(this);
  panel_->setObjectName("particlePerformancePanel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setFixedWidth(400);
  panel_->setStyleSheet(
      "#particlePerformancePanel{background:#0f172a;border:1px solid #334155;border-radius:12px;}"
      "QLabel{color:#e2e8f0;} #particlePerformanceTitle{font-size:16px;font-weight:bold;}"
      "#particlePerformanceTip{color:#94a3b8;font-size:11px;}"
      "QPushButton{background:#1e293b;color:#e2e8f0;border:1px solid #334155;border-radius:6px;"
      "padding:4px 10px;} QPushButton:hover{background:#334155;}"
      "#particlePerformanceClose{background:transparent;border:none;font-size:16px;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(20, 16, 20, 18);
  layout->setSpacing(10);

  auto* title = new QLabel(QString::fromUtf8(ParticlePerformance::TITLE), panel_);
  title->setObjectName("particlePerformanceTitle");
  layout->addWidget(title);

  auto* rateRow = new QHBoxLayout;
  rateRow->addWidget(new QLabel(QString::fromUtf8(ParticlePerformance::RATE_LABEL), panel_), 1);
  // Stays empty until open() or choose() writes the rate text.
  valueText_ = new QLabel(panel_);
  valueText_->setObjectName("particlePerformanceValue");
  rateRow->addWidget(valueText_);
  layout->addLayout(rateRow);

  slider_ = new QSlider(Qt::Horizontal, panel_);
  // Steps of 10: the slider counts tens.
  slider_->setRange(ParticlePerformance::SLIDER_MIN / ParticlePerformance::SLIDER_STEP,
                    ParticlePerformance::SLIDER_MAX / ParticlePerformance::SLIDER_STEP);
  // One slider unit is one whole level step, so arrow keys and page keys both move by 10.
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  layout->addWidget(slider_);
  connect(slider_, &QSlider::valueChanged, this,
          [this](int tens) { choose(tens * ParticlePerformance::SLIDER_STEP); });

  auto* presetRow = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    const auto& preset = ParticlePerformance::PRESETS[i];
    presets_[i] = new QPushButton(QString::fromUtf8(preset.label), panel_);
    presetRow->addWidget(presets_[i]);
    // Copied so that each button's handler keeps its own level after the loop has moved on.
    const int level = preset.level;
    connect(presets_[i], &QPushButton::clicked, this, [this, level] { choose(level); });
  }
  layout->addLayout(presetRow);

  auto* tip = new QLabel(panel_);
  tip->setObjectName("particlePerformanceTip");
  tip->setWordWrap(true);
  tip->setTextFormat(Qt::RichText);
  // The label renders rich text, so both strings are escaped and only the bold tags here act as
  // markup.
  tip->setText("<b>" + QString::fromUtf8(ParticlePerformance::TIP_HEADING).toHtmlEscaped() + "</b> " +
               QString::fromUtf8(ParticlePerformance::TIP_TEXT).toHtmlEscaped());
  layout->addWidget(tip);

  closeButton_ = new QPushButton(QString::fromUtf8("✕"), panel_);
  closeButton_->setObjectName("particlePerformanceClose");
  closeButton_->setFixedSize(28, 28);
  connect(closeButton_, &QPushButton::clicked, this, &ParticlePerformanceDialog::close);
}

// For a slider move to 7 this runs with level 70; for a preset it runs with the preset's level and
// moves the slider to match.
void ParticlePerformanceDialog::choose(int level) {
  valueText_->setText(QString::fromStdString(ParticlePerformance::rateText(level)));
  {
    // Without the block, a preset that moves the slider would enter choose() again through
    // valueChanged and report twice.
    const QSignalBlocker block(slider_);
    slider_->setValue(level / ParticlePerformance::SLIDER_STEP);
  }
  if (onLevelChosen) onLevelChosen(level);
}

void ParticlePerformanceDialog::place() {
  setGeometry(parentWidget()->rect());
  panel_->adjustSize();
  // Leaves a third of the free height above the panel: a 300 px panel in a 900 px window sits at y
  // = 200.
  panel_->move((width() - panel_->width()) / 2, (height() - panel_->height()) / 3);
  closeButton_->move(panel_->width() - closeButton_->width() - 8, 8);
}

void ParticlePerformanceDialog::open(int currentLevel) {
  {
    // Opening must not count as a choice, so the slider moves without calling choose().
    const QSignalBlocker block(slider_);
    slider_->setValue(currentLevel / ParticlePerformance::SLIDER_STEP);
  }
  valueText_->setText(QString::fromStdString(ParticlePerformance::rateText(currentLevel)));
  place();
  show();
  raise();
}

void ParticlePerformanceDialog::close() { hide(); }

void ParticlePerformanceDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Alpha 140 of 255 lets a little under half of the window's brightness through.
  p.fillRect(rect(), QColor(0, 0, 0, 140));  // the dimmed backdrop
}

void ParticlePerformanceDialog::mousePressEvent(QMouseEvent* event) {
  // The backdrop fills the window, so a press outside the panel's rectangle means the user clicked
  // beside it.
  if (!panel_->geometry().contains(event->position().toPoint())) close();
}

bool ParticlePerformanceDialog::eventFilter(QObject* watched, QEvent* event) {
  // place() also centres the panel, so nothing more is needed here; a hidden dialog is placed when
  // it opens.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
