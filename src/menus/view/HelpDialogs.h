#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/KeyDispatcher.h"
#include "menus/SystemInfo.h"
#include "widgets/InfoOverlay.h"

namespace tival {

// The About dialog: the product, its version and build, and "View EULA",
// which opens the licence agreement.
class AboutDialog : public InfoOverlay {
  Q_OBJECT
 public:
  static AboutDialog* open(QWidget* window, std::function<void()> viewEula) {
    return showOver<AboutDialog>(window, std::move(viewEula));
  }
  AboutDialog(QWidget* window, std::function<void()> viewEula);
};

// The Keyboard Shortcuts dialog (the toolbar's Keys): the shortcuts of the
// window's key table, each with its keys in bold before " = ". "OK",
// Escape, "×" or the backdrop close it.
class ShortcutsDialog : public InfoOverlay {
  Q_OBJECT
 public:
  static ShortcutsDialog* showShortcutsDialog(QWidget* window, const std::vector<ShortcutText>& shortcuts) {
    return showOver<ShortcutsDialog>(window, shortcuts);
  }
  ShortcutsDialog(QWidget* window, const std::vector<ShortcutText>& shortcuts);
  // The listed items as plain text, "keys = description", in order.
  QStringList items() const;
};

}  // namespace tival

namespace tival {

class FilePicker;
class Scheduler;

// The System Information dialog: GPU, screen and display scale, and 100 ms
// after it opens the quick performance test's rating; "Export as RTF"
// offers the information as "system-info.rtf" through the host's save
// dialog.
class SystemInfoDialog : public InfoOverlay {
  Q_OBJECT
 public:
  struct Services {
    Scheduler& scheduler;
    FilePicker& picker;
    // Writes the chosen file; false when it could not be written.
    std::function<bool(const std::string& path, const std::string& text)> write;
    // The renderer the GPU particle integrator runs on, "Not available"
    // without one.
    std::function<std::string()> gpuName;
  };
  static SystemInfoDialog* showSystemInfoDialog(QWidget* window, Services services) {
    return showOver<SystemInfoDialog>(window, std::move(services));
  }
  SystemInfoDialog(QWidget* window, Services services);
  ~SystemInfoDialog() override;
  void hideSystemInfoDialog() { dismiss(); }

  // The information as shown now.
  const SystemInfo& info() const { return info_; }
  // Gathers GPU, screen and scale (the rating stays as shown).
  SystemInfo getSystemInfo() const;
  // The three timed passes; returns the rating text.
  std::string runPerformanceTest();
  QPushButton* exportButton() const { return export_; }

 private:
  void showInfo(const SystemInfo& info);
  void exportRtf();

  Services services_;
  SystemInfo info_;
  std::uint64_t testTimer_ = 0;
  QLabel* values_[4] = {};
  QPushButton* export_ = nullptr;
};

}  // namespace tival
