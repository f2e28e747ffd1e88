/*
 * Drives the GPU test dialog through its real buttons and reads back what its pane shows.
 * DialogHost wires the dialog to a command registry and an integrator of its own, while the last
 * test goes through MainWindow and its menu instead. A click sends the command, the answer arrives
 * through the event loop, and only then are the lines, their colours and the reported device
 * checked. Apart from the case that hides the devices and the one that only closes the dialog, the
 * tests start runs meant for a real GPU.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "app/view/MainWindow.h"
#include "app/view/StatusBarView.h"
#include "gpu/GpuCommands.h"
#include "gpu/GpuCompute.h"
#include "gpu/view/GpuTestDialog.h"
#include "host/HostCommands.h"
#include "host/HostContext.h"
#include "page/PageContext.h"
#include "ports/Executor.h"
#include "ports/ManualScheduler.h"

namespace tival {
namespace {

// An index into this list also serves as the line number for lineColour, as long as a logged line
// is one text block.
QStringList paneLines(const GpuTestDialog& d) {
  return d.results()->toPlainText().split('\n');
}

QColor lineColour(const GpuTestDialog& d, int line) {
  const QTextBlock block = d.results()->document()->findBlockByNumber(line);
  // Reads the colour of the block's first piece of text, so the line must not be empty: an empty
  // block has no fragment to ask.
  return block.begin().fragment().charFormat().foreground().color();
}

// Drops the "[HH:MM:SS] " in front of a logged line; fails the test when it
// is missing.
QString withoutTime(const QString& line) {
  static const QRegularExpression time("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
  EXPECT_TRUE(time.match(line).hasMatch()) << line.toStdString();
  // remove() changes the string it is called on, hence the copy. A line without the time comes
  // back unchanged after the failed expectation.
  return QString(line).remove(time);
}

// These lines carry no time, unlike those of a run, so they are compared as they stand.
const QStringList READY = {"🎮 GPU Acceleration Comparison Ready!", "Click a button to compare CPU vs GPU performance",
                           "💡 Tip: GPU works best with 1,000+ particles", QString::fromStdString(gpu_test::rule(51))};

// The dialog over a bare window, served by its own integrator.
struct DialogHost {
  InlineExecutor pool;
  HostCommands commands{pool};
  GpuIntegrator integrator;
  // Declared before the dialog that gets it as its window, so that the dialog is destroyed first.
  // Qt parents delete the children they still have, which would be wrong for a member.
  QWidget window;
  GpuTestDialog dialog{&window, commands, integrator};
  std::vector<std::string> devicesReported;
  DialogHost() {
    // The commands have to be registered before a button is pressed, or the dialog's call would
    // find no handler.
    registerGpuCommands(commands, integrator);
    window.resize(1000, 900);
    window.show();
    dialog.onDeviceUsed = [this](const std::string& d) { devicesReported.push_back(d); };
    dialog.open();
  }
  // For buttons that start a run. The click itself must mark the dialog as running, since
  // otherwise the wait would end at once. Clear and Close are clicked directly.
  void click(const QString& button) {
    dialog.button(button)->click();
    // The answer comes back through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !dialog.isRunning(); }, 20000));
  }
};

TEST(GpuTestDialogTest, OpensWithTheReadyLinesAndClearBringsThemBack) {
  DialogHost h;
  EXPECT_TRUE(h.dialog.isVisible());
  EXPECT_EQ(paneLines(h.dialog), READY);
  EXPECT_EQ(lineColour(h.dialog, 0), QColor(0x4e, 0xc9, 0xb0));
  EXPECT_EQ(h.dialog.results()->maximumHeight(), 350);
  QStringList labels;
  for (const char* name : {"gpuTest10", "gpuTest1000", "gpuTest10000", "gpuBenchmark", "gpuClear", "gpuClose"})
    labels << h.dialog.button(name)->text();
  EXPECT_EQ(labels, (QStringList{"Test 10 Particles", "Test 1,000", "Test 10,000", "Run Benchmark", "Clear", "×"}));

  // Fills the pane first, so that Clear has something to remove.
  h.click("gpuTest10");
  EXPECT_GT(paneLines(h.dialog).size(), READY.size());
  h.dialog.button("gpuClear")->click();
  EXPECT_EQ(paneLines(h.dialog), READY);
}

TEST(GpuTestDialogTest, ATestShowsItsTimedLinesAndTheDevice) {
  DialogHost h;
  h.click("gpuTest1000");
  const QStringList lines = paneLines(h.dialog).mid(READY.size());
  // Six lines up to the GPU time, an empty one, a verdict of one or two lines and the closing rule
  // make nine or ten, depending on how fast the device is. The tests below therefore index only
  // the fixed part and take the rule from the end.
  ASSERT_GE(lines.size(), 9) << h.dialog.results()->toPlainText().toStdString();
  EXPECT_EQ(withoutTime(lines[1]), "🧪 Testing 1,000 particles...");
  EXPECT_EQ(lineColour(h.dialog, READY.size() + 1), QColor(0xdc, 0xdc, 0xaa));
  EXPECT_TRUE(withoutTime(lines[3]).startsWith("   ⏱️  Time: "));
  EXPECT_TRUE(withoutTime(lines[5]).startsWith("   ⏱️  Time: ")) << lines[5].toStdString();
  EXPECT_EQ(lineColour(h.dialog, READY.size() + 5), QColor(0x4e, 0xc9, 0xb0));
  EXPECT_EQ(withoutTime(lines.last()), QString::fromStdString(gpu_test::rule(51)));
  const std::string device = h.integrator.deviceName();
  ASSERT_FALSE(device.empty());
  // One run reports its device exactly once.
  EXPECT_EQ(h.devicesReported, std::vector<std::string>{device});
  EXPECT_EQ(h.dialog.deviceLabel()->text(), "GPU device: " + QString::fromStdString(device));
}

TEST(GpuTestDialogTest, WithoutADeviceTheErrorIsLogged) {
  ::setenv("TIVAL_GPU_DISABLE", "1", 1);
  DialogHost h;
  // The variable has to stay set until the run is over, because the integrator looks for a device
  // when it is called, not when it is built.
  h.click("gpuTest10");
  ::unsetenv("TIVAL_GPU_DISABLE");
  EXPECT_EQ(withoutTime(paneLines(h.dialog).last()),
            "❌ Error: Failed to initialize GPU: Failed to find suitable GPU adapter");
  EXPECT_EQ(lineColour(h.dialog, paneLines(h.dialog).size() - 1), QColor(0xf4, 0x87, 0x71));
  EXPECT_TRUE(h.devicesReported.empty());
  // A failed run must release the buttons too, so that the user can try again.
  EXPECT_TRUE(h.dialog.button("gpuTest10")->isEnabled());
}

TEST(GpuTestDialogTest, TheBackdropAndTheCloseButtonCloseIt) {
  DialogHost h;
  // A point in the corner, which hits the dialog's backdrop and not one of its buttons.
  QTest::mouseClick(&h.dialog, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_FALSE(h.dialog.isVisible());
  h.dialog.open();
  h.dialog.button("gpuClose")->click();
  EXPECT_FALSE(h.dialog.isVisible());
}

TEST(GpuTestDialogTest, TheDebugMenuOpensItAndTheStatusBarNamesTheDevice) {
  InlineExecutor pool;
  HostContext host(pool, "/tmp", [](std::string*) { return std::optional<std::filesystem::path>("/tmp"); });
  // Has to come before the click below, which reaches the GPU through the host's commands.
  host.registerCommands();
  ManualScheduler clock;
  MemorySettingsStore settings;
  PageContext page(clock, settings);
  MainWindow::Options options;
  options.askForLicence = false;
  MainWindow w(page, host, options);
  w.show();
  w.start();

  QMenu* other = w.menuBar()->findChild<QMenu*>("otherMenu");
  QAction* entry = other->findChild<QAction*>("gpuTestAction");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "🚀 GPU Test");
  entry->trigger();
  GpuTestDialog* dialog = w.findChild<GpuTestDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(host.gpu.pipelineCreations(), 0);  // opening it starts nothing

  dialog->button("gpuTest10")->click();
  ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isRunning(); }, 20000));
  EXPECT_EQ(page.statusBar.gpu, host.gpu.deviceName());
  // Needed beside the comparison above, which would also hold if both names were empty.
  EXPECT_FALSE(page.statusBar.gpu.empty());
}

}  // namespace
}  // namespace tival
