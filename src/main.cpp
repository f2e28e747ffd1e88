// Tival Desktop: the host shell. Starts the process, builds the application
// context, registers the host commands and opens the one window.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "page/PageContext.h"
#include "app/view/DarkLook.h"
#include "app/view/MainWindow.h"
#include "cli/CliCommands.h"
#include "host/HostContext.h"
#include "platform/BlockingFetch.h"
#include "platform/GuardedApplication.h"
#include "platform/QtScheduler.h"
#include "platform/QtSettingsStore.h"
#include "platform/StartupThread.h"
#include "platform/ThreadPoolExecutor.h"
#include "util/CrashLogger.h"
#include "util/Log.h"

namespace {

bool envFlag(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0;
}

// Quits as soon as the window has painted once (start-up timing).
class FirstPaintWatch : public QObject {
 public:
  using QObject::QObject;
  // Not armed, paints pass until arm().
  void disarm() { isArmed_ = false; }
  void arm() { isArmed_ = true; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && isArmed_ && !done_) {
      done_ = true;
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
  bool isArmed_ = true;
};

bool exitAfterFirstPaint = false;

// The crash logger's build-time switch (CMake option TIVAL_CRASH_LOG).
#ifdef TIVAL_CRASH_LOG_ENABLED
constexpr bool CRASH_LOG_ENABLED = true;
#else
constexpr bool CRASH_LOG_ENABLED = false;
#endif

// The crash logger, mirrored into the host's crash log through
// `write_crash_log`, and the fatal-signal handler that writes the last
// breadcrumbs to the same file. Only when the switch is on.
std::unique_ptr<tival::CrashLogger> startCrashLogger(tival::HostContext& host, tival::Executor& pool) {
  if (!CRASH_LOG_ENABLED) return nullptr;
  auto logger = std::make_unique<tival::CrashLogger>(pool, [&host](const std::string& content, std::string*) {
    host.commands.invoke("write_crash_log", {{"content", content}}, [](const tival::CommandResult& r) {
      if (!r.ok) tival::Log::error(r.error);  // "Failed to write crash log: ..."
    });
    return true;
  });
  tival::CrashLogger::install(logger.get());
  std::string error;
  if (auto dir = host.appDataDir(&error)) {
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    tival::CrashLogger::installFatalSignalHandler((*dir / "crash_log.txt").string());
  }
  return logger;
}

// APP/Started: what the program runs on.
void recordStart(const QWidget& window) {
  tival::breadcrumb("APP", "Started", [&window] {
    const QScreen* screen = window.screen();
    const double hz = screen ? screen->refreshRate() : 0;
    const char* refresh = hz >= 119 ? "120Hz+" : hz >= 59 ? "60Hz" : "unknown";
    return tival::Json{
        {"userAgent", QString("%1/%2 (Qt %3; %4)")
                          .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                               qVersion(), QSysInfo::prettyProductName())
                          .toStdString()},
        {"viewport", std::to_string(window.width()) + "x" + std::to_string(window.height())},
        {"refreshRate", refresh},
        {"platform", QSysInfo::kernelType().toStdString() + " " + QSysInfo::currentCpuArchitecture().toStdString()},
        {"processors", QThread::idealThreadCount()}};
  });
}

// Diagnostic switches: environment variables or command-line options.
void readDebugFlags(int& argc, char** argv) {
  tival::Log::DEBUG_AUDIOGRID = envFlag("DEBUG_AUDIOGRID");
  tival::Log::DEBUG_WATER = envFlag("DEBUG_WATER");
  tival::Log::DEBUG_SIMULATOR = envFlag("DEBUG_SIMULATOR");
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--debug-audiogrid") == 0) tival::Log::DEBUG_AUDIOGRID = true;
    else if (std::strcmp(argv[i], "--debug-water") == 0) tival::Log::DEBUG_WATER = true;
    else if (std::strcmp(argv[i], "--debug-simulator") == 0) tival::Log::DEBUG_SIMULATOR = true;
    else if (std::strcmp(argv[i], "--exit-after-first-paint") == 0) exitAfterFirstPaint = true;
    else argv[out++] = argv[i];
  }
  argc = out;
  argv[argc] = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  readDebugFlags(argc, argv);
  if (auto status = tival::runCliIfRequested(argc, argv)) return *status;

  // Every event handler, timer and queued call runs inside the error boundary.
  tival::GuardedApplication app(argc, argv);
  const tival::HostConfig& config = tival::hostConfig();
  QApplication::setApplicationName(QString::fromStdString(config.productName));
  QApplication::setApplicationVersion(QString::fromStdString(config.version));
  QApplication::setOrganizationDomain("norvane.com");
  QApplication::setOrganizationName("Norvane");
  QApplication::setWindowIcon(QIcon(":/images/tival.png"));
  tival::applyDarkLook(app);

  // 1. Host services: the background pool, scoped file access and settings.
  tival::ThreadPoolExecutor pool;
  std::unique_ptr<tival::HostContext> host;

  // 2. The application context is built on a thread with an 8 MiB stack.
  tival::runOnLargeStackThread([&] {
    host = std::make_unique<tival::HostContext>(
        pool, QDir::homePath().toStdString(), tival::defaultAppDataDirResolver(config.identifier));
    if (!QFile::exists(":/images/Tival-Logo.png") || !QFile::exists(":/text/EULA.txt"))
      throw std::runtime_error("embedded assets are missing");
  });

  // 3. Commands, the window and the editor page. Host events are delivered
  // on the UI thread.
  host->events.setDispatcher([](std::function<void()> f) {
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
  });
  // The encoder download reads its two settings afresh each time (one
  // QSettings per read: the commands run on the background pool).
  host->recorder.setDownload(
      [](const std::string& key) -> std::optional<std::string> {
        const QSettings settings;
        const QString k = QString::fromStdString(key);
        if (!settings.contains(k)) return std::nullopt;
        return settings.value(k).toString().toStdString();
      },
      [](const std::string& address, std::string* error) { return tival::fetchWaiting(qApp, address, error); });
  host->registerCommands();
  const std::unique_ptr<tival::CrashLogger> crashLogger = startCrashLogger(*host, pool);

  tival::QtScheduler scheduler;
  tival::QtSettingsStore settings;
  tival::PageContext page(scheduler, settings);
  // A song named on the command line opens as if chosen in the dialog.
  const QStringList args = QCoreApplication::arguments();
  const bool hasSong = args.size() > 1 && !args[1].startsWith('-');
  tival::MainWindow::Options options;
  options.exitApplication = [](int status) { QCoreApplication::exit(status); };
  // With a song, the first paint that counts is the grid's once the song and
  // its show have opened.
  FirstPaintWatch firstPaint;
  tival::MainWindow* shown = nullptr;
  if (exitAfterFirstPaint && hasSong) {
    firstPaint.disarm();
    options.songSettled = [&firstPaint, &shown](bool isOpened) {
      if (!isOpened) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        return;
      }
      firstPaint.arm();
      if (shown) shown->findChild<QWidget*>("gridView")->update();
    };
  }
  tival::MainWindow window(page, *host, options);
  shown = &window;
  if (exitAfterFirstPaint) window.findChild<QWidget*>("gridView")->installEventFilter(&firstPaint);
  window.show();
  window.start();
  recordStart(window);
  if (hasSong) {
    const QString song = QFileInfo(args[1]).absoluteFilePath();
    host->files.allowPicked(song.toStdString());
    QTimer::singleShot(0, &window, [&window, song] { window.openSongPath(song); });
  }
  const int status = app.exec();
  tival::CrashLogger::install(nullptr);
  return status;
}
