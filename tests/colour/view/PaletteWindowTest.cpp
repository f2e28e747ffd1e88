/*
 * Drives the palette window with Qt events inside an editor harness and checks the outcome in
 * State, the history, the settings and the pixels drawn. The palette starts hidden, so tests call
 * toggle() before they click. Controls are found by object name or button text, which makes those
 * strings part of what the widget must keep. Gradient tests follow one path: arm a chip, click a
 * tile for it, then click the bar.
 */
#include <gtest/gtest.h>

#include "document/RowCatalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "colour/view/ExtendedPaletteWindow.h"
#include "colour/view/PaletteWindow.h"
#include "editor/ColourOps.h"
#include "editor/History.h"
#include "editor/Sel.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"
#include "support/EditorHarness.h"
#include "support/FakeDialogs.h"
#include "support/SampleShows.h"

namespace tival {
namespace {

// The references point into the harness base, which is built before these members and destroyed
// after them. The palette belongs to window as its Qt parent; window is declared after settings,
// so it goes first and takes the palette with it while the settings still exist.
struct Fixture : EditorHarness {
  MemorySettingsStore settings;
  History& history = editor.history();
  ManualScheduler& scheduler = clock;
  ColourOps& ops = editor.colours();
  QWidget window;
  PaletteWindow* palette;
  Fixture() {
    window.resize(1200, 900);
    palette = new PaletteWindow(state, settings, ops, &window);
    window.show();
  }
  template <class T = QWidget>
  T* child(const char* name) {
    // A missing name is only recorded as a failure, and the null pointer is still returned to the
    // caller.
    auto* w = palette->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  QPushButton* button(const char* text) {
    for (auto* b : palette->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << text;
    return nullptr;
  }
  // Reads the centre pixel of the rendered widget, so the check covers what is painted and not
  // just what the model holds.
  QColor chipColor(const char* name) {
    QImage img = child(name)->grab().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
  }
};

TEST(PaletteWindow, StartsHiddenAndShowsTheRequiredControls) {
  Fixture f;
  EXPECT_FALSE(f.palette->isVisible());
  EXPECT_EQ(f.palette->titleLabel()->text(), "Current Color");
  EXPECT_EQ(f.child("paletteCurrentChip")->size(), QSize(20, 20));
  EXPECT_EQ(f.child("paletteEyedropper")->toolTip(), "Pick Color from Cell");
  EXPECT_EQ(f.child("paletteSize")->toolTip(), "Palette Size: Default");
  EXPECT_EQ(f.child("paletteExtended")->toolTip(), "Extended Palette");
  auto* hex = f.child<QLineEdit>("paletteHex");
  EXPECT_EQ(hex->text(), "808080");
  EXPECT_EQ(hex->placeholderText(), "FFFFFF");
  EXPECT_EQ(hex->maxLength(), 6);
  for (const char* text : {"Grd.", "Fill", "Swap", "Fade Up", "Fade Down", "Hide"}) EXPECT_TRUE(f.button(text));
  f.palette->toggle();
  // Three of the twelve tile rows are visible; the rest scroll.
  auto* scroll = f.child<QScrollArea>("paletteTiles");
  const int tileH = f.child("paletteTile0")->height();
  EXPECT_LT(scroll->viewport()->height(), 4 * tileH);
  EXPECT_GE(scroll->viewport()->height(), 3 * tileH);
  EXPECT_GT(scroll->widget()->height(), 11 * tileH);
}

TEST(PaletteWindow, TypingInTheHexFieldUpdatesTheChip) {
  Fixture f;
  f.palette->toggle();
  auto* hex = f.child<QLineEdit>("paletteHex");
  // The field starts with 808080 and takes at most six characters, so without clearing it there
  // would be no room for the typed digits.
  hex->clear();
  QTest::keyClicks(hex, "ff80");
  // Four digits are not a complete colour, so nothing is chosen until the last two arrive.
  EXPECT_FALSE(f.state.activeColor);
  QTest::keyClicks(hex, "00");
  EXPECT_EQ(f.state.activeColor, "#FF8000");
  EXPECT_EQ(f.chipColor("paletteCurrentChip"), QColor("#FF8000"));
  EXPECT_EQ(f.child("paletteCurrentChip")->toolTip(), "Current Color: #FF8000");
}

TEST(PaletteWindow, ArmedChipTakesTheClickedTile) {
  Fixture f;
  f.palette->toggle();
  QTest::mouseClick(f.child("paletteEndChip"), Qt::LeftButton);
  QTest::mouseClick(f.child("paletteTile5"), Qt::LeftButton);  // Blue
  EXPECT_EQ(f.state.endColor, "#0000FF");
  EXPECT_EQ(f.chipColor("paletteEndChip"), QColor("#0000FF"));
  EXPECT_FALSE(f.state.activeColor);  // the tile went to the chip only
  QTest::mouseClick(f.child("paletteTile1"), Qt::LeftButton);  // not armed any more: Red is current
  EXPECT_EQ(f.state.activeColor, "#FF0000");
  // A right click empties the chip, which then shows the dark grey of an emptied one.
  QTest::mouseClick(f.child("paletteEndChip"), Qt::RightButton);
  EXPECT_EQ(f.chipColor("paletteEndChip"), QColor("#2f2f2f"));
}

TEST(PaletteWindow, DroppedColourTextGoesToTheChipAndBarClickAppliesTheGradient) {
  Fixture f;
  f.palette->toggle();
  QWidget* start = f.child("paletteStartChip");
  // The events only keep a pointer to this object, so it must outlive both.
  QMimeData mime;
  mime.setText("#00FF00");
  // Both events are built by hand and sent straight to the chip, so no real drag has to run. The
  // enter event must be accepted first, as Qt drops only on widgets that accepted the drag.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(start, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(start, &drop);
  EXPECT_EQ(f.state.startColor, "#00FF00");
  EXPECT_EQ(f.state.activeColor, "#00FF00");

  // Three cells, so that column 11 lies exactly half-way through the gradient.
  sel::set(f.state, {rows::BACK_ROW, 10}, {rows::BACK_ROW, 12});
  QTest::mouseClick(f.child("paletteGradientBar"), Qt::LeftButton);
  EXPECT_TRUE(f.history.entries().empty());  // the end chip was never set
  QTest::mouseClick(f.child("paletteEndChip"), Qt::LeftButton);
  QTest::mouseClick(f.child("paletteTile14"), Qt::LeftButton);  // White
  QTest::mouseClick(f.child("paletteGradientBar"), Qt::LeftButton);
  // The whole gradient makes one history entry, and the earlier click with an unset end chip made
  // none.
  ASSERT_EQ(f.history.entries().size(), 1u);
  // Half-way from 00FF00 to FFFFFF, red and blue are 127.5, rounded to 128 (80), and green stays
  // FF.
  EXPECT_EQ(colorRgb(f.state.gridEls.at(rows::BACK_ROW, 11).color), 0x80FF80u);
  QTest::mouseClick(f.child("paletteGradientBar"), Qt::RightButton);  // swaps the chips
  EXPECT_EQ(f.chipColor("paletteStartChip"), QColor("#FFFFFF"));
  EXPECT_EQ(f.state.startColor, "#00FF00");  // only "Swap" exchanges the ends
}

TEST(PaletteWindow, BarClickStoresAGradientTileAndTileClicksShowComplementaryColours) {
  Fixture f;
  f.palette->toggle();
  QWidget* harmony = f.child("paletteHarmony");
  // The harmony row stays hidden until there is a current colour to work from.
  EXPECT_TRUE(harmony->isHidden());
  QTest::mouseClick(f.child("paletteTile1"), Qt::LeftButton);  // red
  EXPECT_FALSE(harmony->isHidden());
  EXPECT_EQ(f.child("paletteHarmony0")->toolTip(), "Complementary (#00FFFF)");
  QTest::mouseClick(f.child("paletteStartChip"), Qt::LeftButton);
  QTest::mouseClick(f.child("paletteTile1"), Qt::LeftButton);
  QTest::mouseClick(f.child("paletteEndChip"), Qt::LeftButton);
  QTest::mouseClick(f.child("paletteTile5"), Qt::LeftButton);  // blue
  // No cells are selected, and the click still stores the gradient, in tile 16 as the first blank
  // one.
  QTest::mouseClick(f.child("paletteGradientBar"), Qt::LeftButton);
  QWidget* tile = f.child("paletteTile16");
  EXPECT_EQ(tile->toolTip(), QString::fromUtf8("Gradient: #FF0000 \xE2\x86\x92 #0000FF"));
  const QImage img = tile->grab().toImage();
  // Sampled two pixels in from each edge, where the blend has already begun, so the checks ask for
  // more than 200 and not for the full 255.
  const QColor left = img.pixelColor(2, img.height() / 2), right = img.pixelColor(img.width() - 3, img.height() / 2);
  EXPECT_GT(left.red(), 200);
  EXPECT_GT(right.blue(), 200);
  EXPECT_TRUE(f.settings.get(PaletteModel::GRADIENTS_KEY));
}

TEST(PaletteWindow, ExtendedPaletteSearchesPicksAndGuardsTheWindow) {
  Fixture f;
  f.palette->toggle();
  QTest::mouseClick(f.child("paletteTile20"), Qt::LeftButton, Qt::ShiftModifier);  // opens it, nothing else
  EXPECT_FALSE(f.palette->model().tileColor(20));
  ExtendedPaletteWindow* ext = f.palette->extended();
  // Stops the test here, since each step below uses the pointer.
  ASSERT_NE(ext, nullptr);
  ASSERT_TRUE(ext->isVisible());
  EXPECT_EQ(ext->visibleCrayons(), 133);
  // Mixed case shows that the search ignores it; one crayon name or hex matches.
  QTest::keyClicks(ext->searchField(), "bRiCk");
  EXPECT_EQ(ext->visibleCrayons(), 1);
  // Unpinned, a press elsewhere in the window is swallowed.
  QWidget other(&f.window);
  other.setGeometry(0, 0, 50, 50);
  other.show();
  bool reached = false;
  // Only notes that a press arrived and returns false, so the event carries on to the widget as
  // usual.
  struct Probe : QObject {
    bool* hit;
    explicit Probe(bool* h) : hit(h) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress) *hit = true;
      return false;
    }
  } probe(&reached);
  other.installEventFilter(&probe);
  QTest::mouseClick(&other, Qt::LeftButton);
  // The press was taken before it came as far as the widget's own filter.
  EXPECT_FALSE(reached);
  bool closed = false;
  QObject::connect(f.palette, &PaletteWindow::extendedClosed, [&] { closed = true; });
  QListWidget* list = ext->crayonList();
  // The search has left one row unhidden, Brick Red. The signal is emitted directly, so the test
  // needs no row positions.
  for (int i = 0; i < list->count(); ++i)
    if (!list->isRowHidden(i)) emit list->itemClicked(list->item(i));
  EXPECT_EQ(f.state.activeColor, "#CB4154");
  EXPECT_EQ(f.child("paletteCurrentChip")->toolTip(), "Current Color: Brick Red (#CB4154)");
  // An unpinned palette closes itself after a pick and reports it through extendedClosed.
  EXPECT_FALSE(ext->isVisible());
  EXPECT_TRUE(closed);
  // Pinned, it stays open after a pick and lets clicks through.
  f.palette->openExtended();
  // Pinning must come before the next pick, which would otherwise close the window again.
  ext->pinButton()->click();
  EXPECT_EQ(ext->pinButton()->toolTip(), "Palette will stay open (click to unpin)");
  emit ext->crayonList()->itemClicked(ext->crayonList()->item(0));
  EXPECT_TRUE(ext->isVisible());
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_TRUE(reached);
}

TEST(PaletteWindow, FadeButtonsUseTheHexField) {
  Fixture f;
  f.palette->toggle();
  QTest::mouseClick(f.button("Fade Up"), Qt::LeftButton);
  // Without a selection the button raises an alert and changes no cell.
  EXPECT_EQ(f.dialogs.alerts.size(), 1u);  // no selection yet
  sel::set(f.state, {rows::BACK_ROW, 10}, {rows::BACK_ROW, 11});
  QTest::mouseClick(f.button("Fade Down"), Qt::LeftButton);
  // The first cell of a downward fade gets the full colour of the hex field, still its initial
  // 808080 because nothing was chosen.
  EXPECT_EQ(colorRgb(f.state.gridEls.at(rows::BACK_ROW, 10).color), 0x808080u);
  EXPECT_EQ(f.history.entries().back().description, "Fade Down");
}

TEST(PaletteWindow, SizeButtonCyclesTheScaleAndTooltip) {
  Fixture f;
  f.palette->toggle();
  QWidget* size = f.child("paletteSize");
  const int w0 = f.palette->width();
  // The widths fit a base of 260 times the model's scale: 260 * 1.1 = 286 here and 260 * 1.2 = 312
  // one step later.
  EXPECT_EQ(w0, 286);
  const char* labels[] = {"Palette Size: +10%", "Palette Size: +20%", "Palette Size: +30%", "Palette Size: Default"};
  // Four clicks go once round the sizes, so the last label is the default again and the width must
  // return to its first value.
  for (const char* label : labels) {
    QTest::mouseClick(size, Qt::LeftButton);
    EXPECT_EQ(size->toolTip(), label);
  }
  EXPECT_EQ(f.palette->width(), w0);
  QTest::mouseClick(size, Qt::LeftButton);
  EXPECT_EQ(f.palette->width(), 312);
  EXPECT_EQ(f.child("paletteTile0")->size(), QSize(31, 24));
}

// Shown for the first time, the palette leaves the row names and the start
// of the grid free: it stands at the window's right edge.
TEST(PaletteWindow, FirstShowsClearOfTheRowNames) {
  for (const QSize window : {QSize(1600, 1080), QSize(1280, 800)}) {
    // A new Fixture for each size gives a palette that was never shown and has no stored position.
    Fixture f;
    f.window.resize(window);
    f.palette->toggle();
    const QRect r = f.palette->geometry();
    EXPECT_GE(r.left(), WF_OFFSET + 400) << window.width();
    // Being clear of the row names is not enough; the whole palette must also fit, even in the
    // smaller window.
    EXPECT_TRUE(QRect(QPoint(0, 0), window).contains(r)) << window.width();
  }
}

TEST(PaletteWindow, ShowsAtTheStoredPlaceAndADragEndsInsideAndIsStored) {
  Fixture f;
  // 5000 lies beyond the 1200 px window, so the left is pulled back until the palette's right edge
  // meets the window's; the top of 40 fits and is kept.
  f.settings.set("palettePosition", R"({"left":5000,"top":40})");
  f.palette->toggle();
  EXPECT_EQ(f.palette->pos(), QPoint(1200 - f.palette->width(), 40));
  QWidget* header = f.palette->headerWidget();
  const QPoint grab(header->width() - 40, 5);  // clear of the chip and buttons
  QTest::mousePress(header, Qt::LeftButton, {}, grab);
  // Built by hand so that the global position can lie far outside the window. The left button is
  // passed as held, which is what marks the move as a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(grab), header->mapToGlobal(QPointF(grab)) + QPointF(-3000, 3000),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header, &move);
  QTest::mouseRelease(header, Qt::LeftButton, {}, grab);
  // The drag went past the left and bottom edges, so the palette stops in the lower left corner.
  EXPECT_EQ(f.palette->pos(), QPoint(0, 900 - f.palette->height()));
  // The stored position is the limited one, not the point the mouse asked for.
  EXPECT_EQ(f.settings.get("palettePosition"),
            QString(R"({"left":0,"top":%1})").arg(900 - f.palette->height()).toStdString());
  f.palette->toggle();
  EXPECT_FALSE(f.palette->isVisible());
}

TEST(PaletteWindow, EyedropperTogglesThePickModeAndAPickEndsIt) {
  Fixture f;
  f.palette->toggle();
  std::vector<bool> changes;
  // Connected before the first click so that both changes are caught, in order.
  QObject::connect(f.palette, &PaletteWindow::eyedropperChanged, [&](bool on) { changes.push_back(on); });
  QTest::mouseClick(f.child("paletteEyedropper"), Qt::LeftButton);
  EXPECT_TRUE(f.state.eyedropperActive);
  EXPECT_TRUE(f.child("paletteEyedropper")->styleSheet().contains("#005493"));
  // One call chooses the colour, fills the hex field and ends the mode, which sends the second
  // change.
  f.palette->pickColor("#123456");
  EXPECT_FALSE(f.state.eyedropperActive);
  EXPECT_EQ(f.state.activeColor, "#123456");
  EXPECT_EQ(f.child<QLineEdit>("paletteHex")->text(), "123456");
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST(PaletteWindow, PaintByClickOnlyWhileShown) {
  Fixture f;
  f.state.activeColor = "#FF0000";
  // A current colour alone is not enough: while the palette is hidden the call returns false,
  // which tells that no cell was painted.
  EXPECT_FALSE(f.palette->paintCellByClick(rows::BACK_ROW, 20));
  f.palette->toggle();
  EXPECT_TRUE(f.palette->paintCellByClick(rows::BACK_ROW, 20));
  EXPECT_EQ(colorRgb(f.state.gridEls.at(rows::BACK_ROW, 20).color), 0xFF0000u);
}

}  // namespace
}  // namespace tival
