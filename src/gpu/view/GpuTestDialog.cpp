/*
 * Shows a panel over a dimmed backdrop and drives a GpuTestRun from its buttons. A click goes
 * through start(), which disables the run buttons and gives the run a callback for its end. The
 * run's GPU calls leave through HostCommands, and their answers come back as queued calls on the
 * application's thread. Log lines reach the results pane through append(), and finished() enables
 * the buttons again and refreshes the device label. Closing only hides the widget, so a test under
 * way carries on.
 */
#include "gpu/view/GpuTestDialog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>

#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "host/HostCommands.h"

namespace tival {
namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

GpuTestDialog::GpuTestDialog(QWidget* window, HostCommands& commands, const GpuIntegrator& integrator)
    : QWidget(window), integrator_(integrator) {
  setObjectName("gpuTestBackdrop");
  hide();
  // A child widget gets no resize event when its parent grows, so eventFilter() watches the window
  // to keep the backdrop covering it.
  window->installEventFilter(this);

  // The command completes on the host's pool; its answer is handed back to
  // this thread, where the run logs it. A dialog already gone drops it.
  auto gpuCall = [this, &commands](Json args, GpuTestRun::Completion done) {
    QPointer<GpuTestDialog> self(this);
    commands.invoke(UPDATE_PARTICLES_GPU, std::move(args), [self, done = std::move(done)](const CommandResult& r) {
      // The receiver is qApp, not the dialog, because the dialog may be gone by now. `self` is
      // tested only when the queued call runs, on the thread that owns the widgets. The result is
      // captured by value since the call outlives this callback.
      QMetaObject::invokeMethod(
          qApp, [self, done, r] { if (self) done(r); }, Qt::QueuedConnection);
    });
  };
  run_ = std::make_unique<GpuTestRun>(gpuCall, [this](const gpu_test::LogLine& line) { append(line, true); });

  panel_ = new QWidget(this);
  panel_->setObjectName("gpuTestPanel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setFixedWidth(640);
  panel_->setStyleSheet(
      "#gpuTestPanel{background:#0f172a;border:1px solid #334155;border-radius:12px;}"
      "QLabel{color:#e2e8f0;} #gpuTestTitle{font-size:16px;font-weight:bold;}"
      "#gpuTestDevice{color:#94a3b8;font-size:11px;}"
      "QPushButton{background:#1e293b;color:#e2e8f0;border:1px solid #334155;border-radius:6px;padding:5px 10px;}"
      "QPushButton:hover{background:#334155;} QPushButton:disabled{color:#64748b;}"
      "#gpuBenchmark{background:#7c3aed;border-color:#8b5cf6;} #gpuBenchmark:hover{background:#6d28d9;}"
      "#gpuClose{background:transparent;border:none;font-size:18px;}"
      "QTextEdit{background:#020617;border:1px solid #334155;border-radius:6px;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(20, 16, 20, 18);
  layout->setSpacing(10);

  auto* title = new QLabel(QString::fromUtf8(gpu_test::TITLE), panel_);
  title->setObjectName("gpuTestTitle");
  layout->addWidget(title);
  auto* intro = new QLabel(QString::fromUtf8(gpu_test::INTRO), panel_);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* detail = new QLabel(panel_);
  detail->setObjectName("gpuTestDetail");
  detail->setTextFormat(Qt::RichText);
  detail->setWordWrap(true);
  // Each piece is escaped on its own, so the <b> pair is the only markup in the label.
  detail->setText(QString::fromUtf8(gpu_test::DETAIL_BEFORE).toHtmlEscaped() + "<b>" +
                  QString::fromUtf8(gpu_test::DETAIL_BOLD).toHtmlEscaped() + "</b>" +
                  QString::fromUtf8(gpu_test::DETAIL_AFTER).toHtmlEscaped());
  layout->addWidget(detail);

  auto* buttons = new QHBoxLayout;
  auto addButton = [&](const std::string& label, const QString& name) {
    auto* b = new QPushButton(utf8(label), panel_);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  for (int count : gpu_test::TEST_SIZES) {
    QPushButton* b = addButton(gpu_test::testButtonLabel(count), QString("gpuTest%1").arg(count));
    // The button hands start() a function rather than calling the run itself, so every test goes
    // through the same running check and button handling.
    connect(b, &QPushButton::clicked, this,
            [this, count] { start([this, count](auto finished) { run_->runTest(count, finished); }); });
    runButtons_.append(b);
  }
  QPushButton* benchmark = addButton(gpu_test::BENCHMARK_BUTTON, "gpuBenchmark");
  connect(benchmark, &QPushButton::clicked, this,
          [this] { start([this](auto finished) { run_->runBenchmark(finished); }); });
  runButtons_.append(benchmark);
  QPushButton* clear = addButton(gpu_test::CLEAR_BUTTON, "gpuClear");
  // Clear is not among runButtons_ and stays usable during a test; lines logged later follow the
  // ready lines.
  connect(clear, &QPushButton::clicked, this, &GpuTestDialog::showReadyLines);
  layout->addLayout(buttons);

  results_ = new QTextEdit(panel_);
  results_->setObjectName("gpuTestResults");
  results_->setReadOnly(true);
  results_->setLineWrapMode(QTextEdit::NoWrap);
  results_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  results_->setMaximumHeight(350);
  results_->setMinimumHeight(260);
  layout->addWidget(results_);

  device_ = new QLabel(panel_);
  device_->setObjectName("gpuTestDevice");
  device_->setText(tr("GPU device: not used yet"));
  layout->addWidget(device_);

  // The close button is in no layout: place() positions it by hand over the panel's corner.
  auto* closeButton = new QPushButton(QString::fromUtf8("×"), panel_);
  closeButton->setObjectName("gpuClose");
  closeButton->setFixedSize(28, 28);
  connect(closeButton, &QPushButton::clicked, this, &GpuTestDialog::close);

  // Needs results_, so it comes after the pane is made.
  showReadyLines();
}

GpuTestDialog::~GpuTestDialog() = default;

// Searches the panel's whole subtree by object name; null when no button has that name.
QPushButton* GpuTestDialog::button(const QString& objectName) const {
  return panel_->findChild<QPushButton*>(objectName);
}

void GpuTestDialog::append(const gpu_test::LogLine& line, bool withTime) {
  const gpu_test::LineColour c = gpu_test::colourOf(line.kind);
  QTextCharFormat format;
  // Alpha goes from 0–1 to Qt's 0–255, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128.
  format.setForeground(QColor(c.red, c.green, c.blue, static_cast<int>(c.alpha * 255 + 0.5)));
  QTextCursor cursor(results_->document());
  cursor.movePosition(QTextCursor::End);
  // An empty document already has one block, which the first line fills; starting a new block
  // there would leave a blank line on top.
  if (!results_->document()->isEmpty()) cursor.insertBlock();
  const QString text = utf8(line.text);
  cursor.insertText(withTime ? "[" + QTime::currentTime().toString("HH:mm:ss") + "] " + text : text, format);
  // Scrolls to the newest line after each append, even if the user had scrolled up.
  QScrollBar* bar = results_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void GpuTestDialog::showReadyLines() {
  results_->clear();
  for (const gpu_test::LogLine& line : gpu_test::readyLines()) append(line, false);
}

// Does nothing while a test runs. The buttons are disabled before `test` is called, so a test that
// ended within that call would still leave them enabled.
void GpuTestDialog::start(const std::function<void(std::function<void()> finished)>& test) {
  if (run_->isRunning()) return;
  for (QPushButton* b : runButtons_) b->setEnabled(false);
  test([this] { finished(); });
}

// Passed to the run as its end callback. With no device name yet, the label keeps its text and
// onDeviceUsed is not called.
void GpuTestDialog::finished() {
  for (QPushButton* b : runButtons_) b->setEnabled(true);
  const std::string device = integrator_.deviceName();
  if (device.empty()) return;
  device_->setText(tr("GPU device: %1").arg(utf8(device)));
  if (onDeviceUsed) onDeviceUsed(device);
}

// Covers the window and centres the panel across it, with a third of the free height above: a
// 600-pixel panel in a 900-pixel window starts at 100. In a window lower than the panel the top
// stays at 0, so the title remains visible. adjustSize() comes first because the position depends
// on the panel's size.
void GpuTestDialog::place() {
  setGeometry(parentWidget()->rect());
  panel_->adjustSize();
  panel_->move((width() - panel_->width()) / 2, std::max(0, (height() - panel_->height()) / 3));
  // With the panel 640 wide and the button 28, x is 640 - 28 - 8 = 604. raise() keeps the button
  // above the panel's other children.
  QWidget* closeButton = button("gpuClose");
  closeButton->move(panel_->width() - closeButton->width() - 8, 8);
  closeButton->raise();
}

// Placed afresh on each opening, because eventFilter() ignores window resizes while the dialog is
// hidden.
void GpuTestDialog::open() {
  place();
  show();
  raise();
}

void GpuTestDialog::close() { hide(); }

void GpuTestDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 140));  // the dimmed backdrop
}

// Presses the panel's children leave unhandled travel up to this widget too, hence the test
// against the panel's rectangle.
void GpuTestDialog::mousePressEvent(QMouseEvent* event) {
  if (!panel_->geometry().contains(event->position().toPoint())) close();
}

// Only observes: the event is passed on, so the window still handles its own resize.
bool GpuTestDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tival
