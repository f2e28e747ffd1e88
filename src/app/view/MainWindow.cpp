#include "app/view/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/PageContext.h"
#include "app/view/ControlPanel.h"
#include "app/view/EulaDialog.h"
#include "app/view/MessageBoxView.h"
#include "app/view/SplashOverlay.h"
#include "app/view/StatusBarView.h"
#include "app/view/TimelineScroll.h"
#include "audio/view/TimelineBands.h"
#include "document/GridModel.h"
#include "document/view/GridView.h"
#include "host/HostContext.h"
#include "simulator/view/SimulatorSection.h"
#include "util/Log.h"

namespace tival {
namespace {

// The bar under the grid: dragging it changes the grid frame's height.
class GridDragBar : public QWidget {
 public:
  GridDragBar(QWidget* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("gridDragBar");
    setFixedHeight(8);
    setCursor(Qt::SizeVerCursor);
    setStyleSheet("background:#1e293b;");
    setAttribute(Qt::WA_StyledBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    startY_ = e->globalPosition().y();
    startH_ = frame_->height();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int h = std::max(3 * 20 + 20, static_cast<int>(startH_ + e->globalPosition().y() - startY_));
    frame_->setMinimumHeight(h);
    frame_->setMaximumHeight(h);
  }

 private:
  QWidget* frame_;
  double startY_ = 0;
  int startH_ = 0;
};

}  // namespace

MainWindow::MainWindow(PageContext& page, HostContext& host, Options options, QWidget* parent)
    : QMainWindow(parent), page_(page), host_(host), options_(std::move(options)), licence_(page.settings) {
  const WindowConfig& cfg = host_.config.windows.front();
  setObjectName(QString::fromStdString(cfg.label));
  setWindowTitle(QString::fromStdString(cfg.title));
  setWindowIcon(QIcon(":/images/tival.png"));
  resize(cfg.widthPx, cfg.heightPx);
  setStyleSheet("QMainWindow{background:#0a0f1a;}");
  buildMenus();
  buildRegions();
}

MainWindow::~MainWindow() {
  if (statusPollTimer_) page_.scheduler.cancel(statusPollTimer_);
  if (idleWatch_) idleWatch_->stop();
  qApp->removeEventFilter(this);
}

void MainWindow::buildMenus() {
  for (const char* title : {"File", "View", "Other", "Training", "About"}) {
    QMenu* menu = menuBar()->addMenu(tr(title));
    menu->setObjectName(QString(title).toLower() + "Menu");
  }
}

void MainWindow::buildRegions() {
  auto* central = new QWidget(this);
  central->setObjectName("page");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  timeline_ = new TimelineScroll(this);
  simulator_ = new SimulatorSection(page_, central);
  controlPanel_ = new ControlPanel(central);
  waveformBand_ = new WaveformBand(*timeline_, central);
  markerBand_ = new MarkerBand(*timeline_, central);

  gridFrame_ = new QWidget(central);
  gridFrame_->setObjectName("gridFrame");
  auto* gridLayout = new QVBoxLayout(gridFrame_);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridView_ = new GridView(page_.state, *timeline_, gridFrame_);
  gridLayout->addWidget(gridView_);

  statusBarView_ = new StatusBarView(page_.statusBar, QString::fromStdString(buildLabel()), central);
  page_.statusBar.changed = [this] { statusBarView_->refresh(); };

  layout->addWidget(simulator_);
  layout->addWidget(controlPanel_);
  layout->addWidget(waveformBand_);
  layout->addWidget(markerBand_);
  layout->addWidget(gridFrame_, 1);
  layout->addWidget(new GridDragBar(gridFrame_, central));
  layout->addWidget(statusBarView_);
  setCentralWidget(central);
}

QWidget* MainWindow::splashOverlay() const { return splashOverlay_; }

QList<QWidget*> MainWindow::regions() const {
  return {menuBar(), simulator_, controlPanel_, waveformBand_, markerBand_, gridFrame_, statusBarView_};
}

void MainWindow::start() {
  if (started_) return;
  started_ = true;

  // 1. Splash; general diagnostic output off.
  splashOverlay_ = new SplashOverlay(QString::fromStdString(buildLabel()), this);
  splash_ = std::make_unique<SplashController>(page_.scheduler, [this] {
    if (splashOverlay_) splashOverlay_->hide();
    // The agreement is asked for once the splash is down, on its own.
    if (options_.askForLicence && !licence_.isAccepted()) showLicenceAgreement();
  });
  if (splash_->show()) splashOverlay_->show();
  Log::setGeneralEnabled(false);

  // 2-3. The page services and the shared message box.
  messageBox_ = new MessageBoxView(this);

  // 5. The editor: its state and the grid for the default duration.
  applyStoredPreferences(page_.state, page_.settings);
  setDuration(page_.state, DEFAULT_DURATION_SEC);
  build(page_.state);
  invalidateCaches(page_.commandCache);
  gridView_->modelReset();
  waveformBand_->setDurationSec(page_.state.durationSec);
  markerBand_->setDurationSec(page_.state.durationSec);

  // 6. Status bar and its poll, the window size, the idle watch.
  statusPollTimer_ = page_.scheduler.repeating(StatusBarModel::POLL_INTERVAL_MS, [this] {
    page_.statusBar.poll(page_.tivalState.audioGrid.currentTime, page_.state.isPlaying, "");
  });
  windowSize_ = std::make_unique<WindowSizeStore>(page_.settings, page_.scheduler);
  if (auto size = windowSize_->restore()) resize(size->width, size->height);
  idleWatch_ = std::make_unique<IdleWatch>(page_.scheduler, [this] { return page_.state.isPlaying; });
  idleWatch_->start();
  qApp->installEventFilter(this);
  // A stored low particle budget is announced once the page has settled.
  if (page_.state.waterPerformanceMode == "low") {
    page_.scheduler.singleShot(500, [this] {
      page_.statusBar.updateStatusBar("low");
      page_.bus.post({{"type", "setPerformanceMode"}, {"mode", "low"}});
    });
  }

  // 7. The page counts as loaded; the licence agreement follows the splash.
  splash_->pageLoaded();
}

void MainWindow::showLicenceAgreement() {
  auto* dialog = new EulaDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this](int result) {
    if (result == QDialog::Accepted) {
      licence_.accept();
      return;
    }
    if (licence_.isAccepted()) return;  // reviewing it again from About changes nothing
    if (options_.exitApplication) options_.exitApplication(0);
  });
  dialog->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (page_.state.hasUnsavedChanges) {
    const auto answer = QMessageBox::question(
        this, windowTitle(), tr("You have unsaved changes. Are you sure you want to leave?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  if (idleWatch_) idleWatch_->stop();
  event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (windowSize_) windowSize_->resized({width(), height()});
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      if (idleWatch_) idleWatch_->activity();
      break;
    default: break;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace tival
