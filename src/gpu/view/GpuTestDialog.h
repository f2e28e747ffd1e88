#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "gpu/GpuTestRun.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace tival {

class GpuIntegrator;
class HostCommands;

// "🚀 GPU Acceleration Test": a panel over a dimmed full-window backdrop
// (a click on the backdrop or "×" closes it) that runs GpuTestRun through
// the host's `update_particles_gpu` and shows its log, one coloured line per
// entry, each after the time of day.
class GpuTestDialog : public QWidget {
  Q_OBJECT
 public:
  GpuTestDialog(QWidget* window, HostCommands& commands, const GpuIntegrator& integrator);
  ~GpuTestDialog() override;

  void open();
  void close();

  // Called with the device's name after a call the GPU answered.
  std::function<void(const std::string& device)> onDeviceUsed;

  QPushButton* button(const QString& objectName) const;  // "gpuTest10", …, "gpuBenchmark", "gpuClear", "gpuClose"
  QTextEdit* results() const { return results_; }
  QLabel* deviceLabel() const { return device_; }
  QWidget* panel() const { return panel_; }
  bool isRunning() const { return run_->isRunning(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void append(const gpu_test::LogLine& line, bool withTime);
  void showReadyLines();
  void start(const std::function<void(std::function<void()> finished)>& test);
  void finished();
  void place();

  const GpuIntegrator& integrator_;
  std::unique_ptr<GpuTestRun> run_;
  QWidget* panel_;
  QLabel* device_;
  QTextEdit* results_;
  QList<QPushButton*> runButtons_;
};

}  // namespace tival
