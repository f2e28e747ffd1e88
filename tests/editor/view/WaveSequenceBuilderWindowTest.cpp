/*
 * Operates the wave sequence builder as a user would, with mouse clicks, keys and its load and
 * export buttons, while a fake picker supplies paths and fake dialogs record the alerts. Cells go
 * out as CSV to a real temporary folder, and files written there are loaded back into the grid.
 * Results are checked in the model, in painted pixels and in the exported lines. Closing is
 * deferred, so a test has to call settle before it can expect the window to be gone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <sstream>

#include "document/HostFS.h"
#include "editor/view/WaveSequenceBuilderWindow.h"
#include "host/FileService.h"
#include "support/FakeDialogs.h"
#include "support/FakePicker.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

namespace fs = std::filesystem;

// Delivers pending deferred deletes, since the test does not return to an event loop that would do
// it.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Splits at line feeds. getline yields no extra entry after a final line feed, so the count is
// that of the real lines.
std::vector<std::string> fileLines(const fs::path& path) {
  std::string text;
  EXPECT_TRUE(readWholeFile(path, MAX_WAVE_CSV_BYTES, text));
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

fs::path makeTempDir() {
  // The process id keeps test processes that run at the same time out of each other's folder.
  // Within one process the fixtures reuse the same path, each removing it at the end.
  const fs::path dir = fs::temp_directory_path() / ("tival-waveseq-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// The order of the members matters: the file service is built from dir and HostFS from that
// service, so each must be declared after what it uses.
struct WindowFixture {
  fs::path dir = makeTempDir();
  FileService scope{{dir}};
  HostFS files{scope};
  FakePicker picker;
  FakeDialogs dialogs;
  QWidget window;
  WaveSequenceBuilderWindow* builder = nullptr;
  WaveSequenceGridView* grid = nullptr;

  WindowFixture() {
    window.resize(1280, 800);
    window.show();
    // The clock is fixed so that the suggested export name, which contains its value, can be
    // compared exactly.
    builder = WaveSequenceBuilderWindow::open(&window, picker, files, dialogs, [] { return std::int64_t{1700000000123}; });
    grid = builder->grid();
  }
  ~WindowFixture() { fs::remove_all(dir); }

  void click(int row, int col, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(grid, Qt::LeftButton, mods, WaveSequenceGridView::cellRect({row, col}).center());
  }
  void typeAt(int row, int col, char key) {
    click(row, col);
    QTest::keyClick(grid, key);
  }
  // A blank cell is the character value 0, which is not the same as the digit '0'.
  char value(int row, int col) { return builder->builder().value({row, col}); }
  // Reads 4 px inside the cell's top left corner, where the fill shows and not the digit in the
  // middle.
  QRgb pixelAt(int row, int col) {
    return grid->grab().toImage().pixel(WaveSequenceGridView::cellRect({row, col}).topLeft() + QPoint(4, 4));
  }
};

TEST(WaveSeqWindow, TypedCellsAreExportedAndALoadedFileFillsTheGrid) {
  WindowFixture f;
  ASSERT_EQ(WaveSequenceBuilderWindow::current(&f.window), f.builder);
  EXPECT_EQ(f.builder->panel()->window(), &f.window);
  EXPECT_TRUE(f.builder->geometry() == f.window.rect()) << "the overlay covers the window";

  f.typeAt(3, 2, '1');
  f.typeAt(3, 5, '0');
  QTest::keyClick(f.grid, 'x');  // refused: the 0 stays
  f.typeAt(10, 7, '1');
  f.typeAt(20, 0, '1');
  QTest::keyClick(f.grid, Qt::Key_Backspace);  // the cell held a value: only it clears
  EXPECT_EQ(f.value(20, 0), 0);
  EXPECT_EQ(f.value(3, 5), '0');
  EXPECT_EQ(qRed(f.pixelAt(3, 2)), 0) << "a 1 is blue";
  EXPECT_EQ(qRed(f.pixelAt(3, 5)), 0xFF) << "a 0 is salmon";

  const fs::path out = f.dir / "sequence.csv";
  f.picker.answer = out.string();
  QTest::mouseClick(f.builder->exportButton(), Qt::LeftButton);
  ASSERT_EQ(f.picker.savesAsked, std::vector<std::string>{"Wave_Sequence_1700000000123.csv"});
  EXPECT_EQ(f.picker.kindsAsked.back().title, "Export CSV");
  EXPECT_EQ(f.picker.kindsAsked.back().extension, "csv");
  EXPECT_EQ(f.dialogs.lastAlert(), "Wave sequence exported to:\n" + out.string());
  const std::vector<std::string> lines = fileLines(out);
  // Two header lines and two data lines: rows without values are left out, so row 3 comes out as
  // lines[2] and row 10 as lines[3]. Row 20 was cleared again and does not appear.
  ASSERT_EQ(lines.size(), 4u);
  // A line has 50 fields and so 49 commas: 5 before the 0 in column 5 and 44 after it. The row
  // below has 7 + 42 = 49.
  EXPECT_EQ(lines[2], ",,1,,,0" + std::string(44, ','));
  EXPECT_EQ(lines[3], std::string(7, ',') + "1" + std::string(42, ','));

  // Cancelled dialogs do nothing.
  f.picker.answer.reset();
  const std::size_t alerts = f.dialogs.alerts.size();
  QTest::mouseClick(f.builder->exportButton(), Qt::LeftButton);
  QTest::mouseClick(f.builder->loadButton(), Qt::LeftButton);
  EXPECT_EQ(f.dialogs.alerts.size(), alerts);

  // A file too short is refused and leaves the grid; a good one replaces it.
  const fs::path in = f.dir / "in.csv";
  // The blank third line does not count as a data row.
  ASSERT_TRUE(writeFileAtomically(in, lines[0] + "\n" + lines[1] + "\n\n"));
  f.picker.answer = in.string();
  QTest::mouseClick(f.builder->loadButton(), Qt::LeftButton);
  EXPECT_EQ(f.picker.kindsAsked.back().title, "Load CSV");
  EXPECT_EQ(f.dialogs.lastAlert(), "CSV file must have at least 2 header rows and 1 data row.");
  EXPECT_EQ(f.value(3, 2), '1');
  // A row with only two fields is accepted, and loading replaces the whole grid, so the old 1 at
  // (3, 2) is gone.
  ASSERT_TRUE(writeFileAtomically(in, lines[0] + "\n" + lines[1] + "\n0,1\n"));
  QTest::mouseClick(f.builder->loadButton(), Qt::LeftButton);
  EXPECT_EQ(f.dialogs.lastAlert(), "CSV loaded successfully!");
  EXPECT_EQ(f.value(0, 0), '0');
  EXPECT_EQ(f.value(0, 1), '1');
  EXPECT_EQ(f.value(3, 2), 0);
  EXPECT_EQ(qRed(f.pixelAt(0, 1)), 0) << "the loaded 1 is painted";

  f.picker.answer = (f.dir / "missing.csv").string();
  QTest::mouseClick(f.builder->loadButton(), Qt::LeftButton);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(f.dialogs.lastAlert().rfind("Error loading file: ", 0), 0u) << f.dialogs.lastAlert();
  EXPECT_EQ(f.value(0, 1), '1');
}

TEST(WaveSeqWindow, KeysEditTheSelectionAndEscapeCloses) {
  WindowFixture f;
  f.typeAt(0, 0, '1');
  f.typeAt(0, 1, '0');
  f.click(0, 0, Qt::ShiftModifier);  // the rectangle (0, 0)–(0, 1)
  QTest::keyClick(f.grid, Qt::Key_C, Qt::ControlModifier);
  // The copied pair is pasted with its left cell here, so it fills columns 48 and 49, the last
  // two.
  f.click(50, 48);
  QTest::keyClick(f.grid, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(f.value(50, 48), '1');
  EXPECT_EQ(f.value(50, 49), '0');
  QTest::mouseDClick(f.grid, Qt::LeftButton, {}, WaveSequenceGridView::cellRect({50, 49}).center());
  EXPECT_EQ(f.value(50, 49), 0) << "0 cycles on to blank";

  // Delete on an empty cell clears the selection and forgets the clipboard.
  f.click(0, 0);
  // The active cell is now (0, 2), which is blank. That makes Delete clear the whole selection; on
  // a cell with a value only that cell would be cleared, as with Backspace in the test above.
  f.click(0, 2, Qt::ShiftModifier);
  QTest::keyClick(f.grid, Qt::Key_Delete);
  EXPECT_EQ(f.value(0, 0), 0);
  EXPECT_EQ(f.value(0, 1), 0);
  EXPECT_FALSE(f.builder->builder().hasClipboard());

  QPointer<WaveSequenceBuilderWindow> window(f.builder);
  // The first Escape only drops the selection, and the window must survive it.
  QTest::keyClick(f.grid, Qt::Key_Escape);
  EXPECT_FALSE(f.builder->builder().selection());
  ASSERT_TRUE(window);
  QTest::keyClick(f.grid, Qt::Key_Escape);  // nothing selected: closes
  settle();
  EXPECT_FALSE(window);
  EXPECT_EQ(WaveSequenceBuilderWindow::current(&f.window), nullptr);

  // A new window starts empty; a click on the overlay closes it.
  f.builder = WaveSequenceBuilderWindow::open(&f.window, f.picker, f.files, f.dialogs);
  window = f.builder;
  EXPECT_EQ(f.builder->builder().value({50, 48}), 0);
  QTest::mouseClick(f.builder, Qt::LeftButton, {}, QPoint(2, 2));
  settle();
  EXPECT_FALSE(window);
}

TEST(WaveSeqWindow, AFailedExportSaysWhyAndKeepsTheGrid) {
  WindowFixture f;
  // The third argument replaces the step that writes the file. It fails with a known text, which
  // must turn up in the alert.
  HostFS failing(f.scope, nullptr, [](const fs::path&, std::string_view, std::string* e) {
    *e = "Permission denied";
    return false;
  });
  // The fixture's builder already uses the working HostFS, so another one is opened on the failing
  // one. The grid pointer has to be renewed too, because click and typeAt go through it.
  f.builder->closeWindow();
  f.builder = WaveSequenceBuilderWindow::open(&f.window, f.picker, failing, f.dialogs);
  f.grid = f.builder->grid();
  f.typeAt(4, 4, '1');
  f.picker.answer = (f.dir / "x.csv").string();
  QTest::mouseClick(f.builder->exportButton(), Qt::LeftButton);
  EXPECT_EQ(f.dialogs.lastAlert(), "Error exporting CSV: Permission denied");
  EXPECT_FALSE(fs::exists(f.dir / "x.csv"));
  EXPECT_EQ(f.value(4, 4), '1');
}

}  // namespace
}  // namespace tival
