#pragma once
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/IdleWatch.h"
#include "app/LicenceAgreement.h"
#include "app/SplashController.h"
#include "app/WindowSizeStore.h"

class QMenu;

namespace tival {

struct PageContext;
struct HostContext;
class ControlPanel;
class GridView;
class MarkerBand;
class MessageBoxView;
class SimulatorSection;
class SplashOverlay;
class StatusBarView;
class TimelineScroll;
class WaveformBand;

// The one application window, `main`: menu bar, simulator section, control
// panel, waveform and marker bands, the grid frame and the status bar, with
// the splash and the message box over them.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  struct Options {
    bool askForLicence = true;
    // Ends the application with a status (the licence was declined).
    std::function<void(int)> exitApplication;
  };

  MainWindow(PageContext& page, HostContext& host, Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs the page start-up in order; the splash comes down once it is done.
  void start();

  SplashController& splash() { return *splash_; }
  MessageBoxView& messageBox() { return *messageBox_; }
  GridView& gridView() { return *gridView_; }
  ControlPanel& controlPanel() { return *controlPanel_; }
  StatusBarView& statusBarView() { return *statusBarView_; }
  QWidget* splashOverlay() const;
  // The regions from top to bottom (menu bar first).
  QList<QWidget*> regions() const;

  // Shows the licence agreement (also used by About → View EULA).
  void showLicenceAgreement();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenus();
  void buildRegions();

  PageContext& page_;
  HostContext& host_;
  Options options_;
  TimelineScroll* timeline_ = nullptr;
  SimulatorSection* simulator_ = nullptr;
  ControlPanel* controlPanel_ = nullptr;
  WaveformBand* waveformBand_ = nullptr;
  MarkerBand* markerBand_ = nullptr;
  QWidget* gridFrame_ = nullptr;
  GridView* gridView_ = nullptr;
  StatusBarView* statusBarView_ = nullptr;
  SplashOverlay* splashOverlay_ = nullptr;
  MessageBoxView* messageBox_ = nullptr;
  std::unique_ptr<SplashController> splash_;
  std::unique_ptr<IdleWatch> idleWatch_;
  std::unique_ptr<WindowSizeStore> windowSize_;
  LicenceAgreement licence_;
  unsigned long long statusPollTimer_ = 0;
  bool started_ = false;
};

}  // namespace tival
