#pragma once
#include <QApplication>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/view/MainWindow.h"
#include "host/HostContext.h"
#include "page/PageContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"

namespace tival {

// The whole window on a virtual clock with in-memory settings, started,
// the splash down, and active: tests drive it as a user would.
struct WindowHarness {
  WindowHarness()
      : host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); }),
        page(clock, settings) {
    MainWindow::Options options;
    options.askForLicence = false;
    window = std::make_unique<MainWindow>(page, host, options);
    window->show();
    window->start();
    clock.advanceBy(3000);  // the splash is down
    QApplication::setActiveWindow(window.get());
  }

  InlineExecutor pool;
  HostContext host;
  ManualScheduler clock;
  MemorySettingsStore settings;
  PageContext page;
  std::unique_ptr<MainWindow> window;
};

}  // namespace tival
