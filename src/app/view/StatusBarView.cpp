/*
 * Shows a StatusBarModel as a row of captioned values with the build text at the right. The view
 * does not watch the model: refresh copies the values over and has to be called after a change. A
 * pulsing memory value makes refresh start a timer, and each tick calls refresh again until the
 * model stops pulsing. A left click on that value leaves as the memoryClicked signal. The model is
 * kept by reference and must outlive the view.
 */
#include "app/view/StatusBarView.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "page/StatusBarModel.h"

namespace tival {
namespace {

// Returns the box around caption and value, so that hiding it hides both; the value label comes
// back through the reference for later text changes.
QWidget* item(QWidget* parent, QHBoxLayout* layout, const QString& caption, QLabel*& value) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* label = new QLabel(caption, box);
  label->setStyleSheet("color:#94a3b8;");
  value = new QLabel(box);
  row->addWidget(label);
  row->addWidget(value);
  layout->addWidget(box);
  return box;
}

}  // namespace

StatusBarView::StatusBarView(StatusBarModel& model, const QString& buildText, QWidget* parent)
    : QFrame(parent), model_(model) {
  setObjectName("statusBar");
  setFixedHeight(32);
  setStyleSheet("#statusBar{background:rgba(15,23,42,0.95);border-top:1px solid #1f2937;}"
                "QLabel{font-family:monospace;font-size:12px;color:#e2e8f0;}");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->setSpacing(20);
  item(this, layout, tr("GPU:"), gpu_);
  item(this, layout, tr("Status:"), status_);
  item(this, layout, tr("Song:"), song_);
  offsetItem_ = item(this, layout, tr("Audio Offset:"), offset_);
  memoryItem_ = item(this, layout, tr("Memory:"), memory_);
  layout->addStretch(1);
  auto* build = new QLabel(buildText, this);
  build->setObjectName("buildLabel");
  build->setStyleSheet("color:#64748b;");
  layout->addWidget(build);
  gpu_->setStyleSheet("color:#94a3b8;");
  song_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  memory_->setCursor(Qt::PointingHandCursor);
  memory_->installEventFilter(this);
  pulse_ = new QTimer(this);
  pulse_->setInterval(600);
  connect(pulse_, &QTimer::timeout, this, [this] {
    pulseOn_ = !pulseOn_;
    refresh();
  });
  // Has to come after the labels and pulse_ are created, since refresh uses them without a null
  // check.
  refresh();
}

void StatusBarView::refresh() {
  gpu_->setText(QString::fromStdString(model_.gpu));
  status_->setText(QString::fromStdString(model_.status));
  // Padding to six hex digits keeps the colour valid: 0xff becomes #0000ff instead of #ff.
  status_->setStyleSheet(QString("color:#%1;").arg(model_.statusColor, 6, 16, QChar('0')));
  song_->setText(QString::fromStdString(model_.song));
  const std::string offset = model_.offsetText();
  offsetItem_->setVisible(!offset.empty());
  offset_->setText(QString::fromStdString(offset));
  memoryItem_->setVisible(model_.memory.has_value());
  const StatusBarModel::MemoryItem memory = model_.memory.value_or(StatusBarModel::MemoryItem{});
  memory_->setText(QString::fromStdString(memory.text));
  memory_->setToolTip(QString::fromStdString(memory.tooltip));
  const bool dim = memory.pulsing && pulseOn_;
  // When dim, the second color overrides the first, so the text vanishes but keeps its place in
  // the row.
  memory_->setStyleSheet(QString("color:#%1;%2").arg(memory.color, 6, 16, QChar('0')).arg(dim ? "color:transparent;" : ""));
  const bool pulse = model_.memory && memory.pulsing;
  if (pulse && !pulse_->isActive()) pulse_->start();
  if (!pulse && pulse_->isActive()) {
    pulse_->stop();
    // The next pulse then starts with the text visible for its first 600 ms.
    pulseOn_ = false;
  }
}

bool StatusBarView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memory_ && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit memoryClicked();
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

QLabel* StatusBarView::valueLabel(const QString& which) const {
  if (which == "gpu") return gpu_;
  if (which == "status") return status_;
  if (which == "song") return song_;
  if (which == "offset") return offset_;
  if (which == "memory") return memory_;
  return nullptr;
}

}  // namespace tival
