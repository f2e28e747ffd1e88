/*
 * Runs the lyrics helper inside a real parent window, with settings kept in memory and a scheduler
 * that moves only when a test advances it. Text put in the box becomes clickable chips, clicks
 * collect words in order, and placing them returns the text and marks the chips as used. Other
 * tests cover the window itself: its size limits, dragging, the stored position, and the delayed
 * steps at 50 and 100 ms. Chip states are read from painted pixels, so these checks cover the
 * drawing as well as the model.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "editor/view/LyricsHelperWindow.h"
#include "ports/ManualScheduler.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

const QColor WHITE("#ffffff");
const QColor GREEN("#22c55e");
const QColor GREY("#6b7280");
// UTF-8 bytes with a trailing space. The title needs them passed through QString::fromUtf8, while
// placed lyrics are std::string and carry them unchanged.
const char* MIC = "\xF0\x9F\x8E\xA4 ";

// The settings and scheduler are declared before the window, so the window and its child widgets
// are destroyed first, while both still exist.
struct Fixture {
  MemorySettingsStore settings;
  ManualScheduler scheduler;
  QWidget window;
  QLineEdit* elsewhere;  // holds the focus until the helper takes it
  LyricsHelperWindow* lyrics = nullptr;

  // The stored position has to be in the settings before the helper is built, and the other field
  // takes the focus first so that a later focus change can be noticed.
  explicit Fixture(QSize size = {1600, 1080}, const char* storedPosition = nullptr) {
    window.resize(size);
    elsewhere = new QLineEdit(&window);
    if (storedPosition) settings.set("norvane_lyrics_palette_position", storedPosition);
    window.show();
    elsewhere->setFocus();
    lyrics = new LyricsHelperWindow(&window, settings, scheduler);
  }
  void paste(const char* text) { lyrics->textBox()->setPlainText(QString::fromUtf8(text)); }
  // chipRect is in the chip area's own coordinates, so the click goes to that widget and not to
  // the helper window.
  void click(std::size_t chip) {
    QTest::mouseClick(lyrics->chipArea(), Qt::LeftButton, {}, lyrics->chipRect(chip).center());
  }
  // The chip's fill, read beside its text.
  QColor fill(std::size_t chip) {
    // Grabbing renders the widget at once, so the colour is current without running the event
    // loop. The sample lies 3 px in from the chip's left edge at mid height, clear of the letters.
    const QImage img = lyrics->chipArea()->grab().toImage();
    const QRect r = lyrics->chipRect(chip);
    return img.pixelColor(r.left() + 3, r.center().y());
  }
  // EXPECT is used because gtest's ASSERT macros work only in functions that return void. A
  // missing name is reported and null is returned.
  template <class T = QWidget>
  T* child(const char* name) {
    auto* w = lyrics->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  // The largest x and y at which the helper still fits: in a 1600 px wide window a 320 px helper
  // can go as far as x = 1280. It depends on the helper's current size, so read it after the text
  // is set.
  QSize room() const { return window.size() - lyrics->size(); }
  void dragHeaderBy(QPoint delta) {
    QWidget* header = lyrics->headerWidget();
    const QPoint grab(header->width() / 2, 5);
    QTest::mousePress(header, Qt::LeftButton, {}, grab);
    // The move event is built by hand so that it carries the held left button. Its local point
    // stays at the grab point and only the global position shifts by delta, so the drag has to be
    // computed from global coordinates.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab), header->mapToGlobal(QPointF(grab)) + QPointF(delta),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header, &move);
    QTest::mouseRelease(header, Qt::LeftButton, {}, grab);
  }
};

TEST(LyricsHelperWindow, StartsHiddenAndShowsItsTextsWithTheHintWhileEmpty) {
  Fixture f;
  EXPECT_FALSE(f.lyrics->isVisible());
  f.lyrics->toggleLyricsPalette();
  ASSERT_TRUE(f.lyrics->isVisible());
  EXPECT_EQ(f.lyrics->titleLabel()->text(), QString::fromUtf8(MIC) + "Lyrics Helper");
  EXPECT_EQ(f.child<QPushButton>("floatingPanelClose")->text(), QString::fromUtf8("\xC3\x97"));
  EXPECT_EQ(f.child<QLabel>("lyricsPrompt")->text(), "Enter lyrics text:");
  EXPECT_EQ(f.lyrics->textBox()->placeholderText(), "Paste or type lyrics here...");
  auto* hint = f.child<QLabel>("lyricsHint");
  EXPECT_EQ(hint->text(), "Enter lyrics text above to see clickable words");
  EXPECT_TRUE(hint->isVisible());
  EXPECT_TRUE(f.lyrics->textBox()->isVisible());
  EXPECT_FALSE(f.child("lyricsChips")->isVisible());
  EXPECT_EQ(f.lyrics->width(), 320);

  // Text hides the box and shows the chips; an empty text brings the box back.
  f.paste("Hello world");
  EXPECT_FALSE(f.lyrics->textBox()->isVisible());
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(f.child("lyricsChips")->isVisible());
  // Text made only of spaces and line breaks counts as empty.
  f.paste(" \n ");
  EXPECT_TRUE(f.lyrics->textBox()->isVisible());
  EXPECT_TRUE(hint->isVisible());
  EXPECT_FALSE(f.child("lyricsChips")->isVisible());
}

TEST(LyricsHelperWindow, TypedTextKeepsTheBoxUntilItIsLeftAndADoubleClickBesideTheChipsReopensIt) {
  Fixture f;
  // hasFocus is true only in the active window, so the window is activated before the focus is
  // checked.
  QApplication::setActiveWindow(&f.window);
  f.lyrics->toggleLyricsPalette();
  f.scheduler.advanceBy(100);  // the box takes the focus
  ASSERT_TRUE(f.lyrics->textBox()->hasFocus());
  QTest::keyClicks(f.lyrics->textBox(), "Hello wo");
  // Still typing: the box and its focus stay, the chips follow the text.
  EXPECT_TRUE(f.lyrics->textBox()->isVisible());
  EXPECT_TRUE(f.lyrics->textBox()->hasFocus());
  EXPECT_EQ(f.lyrics->textBox()->toPlainText(), "Hello wo");
  EXPECT_EQ(f.lyrics->model().chips().size(), 2u);
  f.elsewhere->setFocus();
  EXPECT_FALSE(f.lyrics->textBox()->isVisible());
  // The point is 2 px from the right edge and 2 px from the top, beyond the two short chips, so
  // the double click lands on the empty part of the area.
  QTest::mouseDClick(f.lyrics->chipArea(), Qt::LeftButton, {}, QPoint(f.lyrics->chipArea()->width() - 2, 2));
  EXPECT_TRUE(f.lyrics->textBox()->isVisible());
  EXPECT_TRUE(f.lyrics->textBox()->hasFocus());
}

TEST(LyricsHelperWindow, ChosenWordsArePlacedInClickOrderAndTheirChipsTurnGrey) {
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  f.paste("Hello world");
  EXPECT_EQ(f.fill(0), WHITE);
  EXPECT_EQ(f.fill(1), WHITE);
  // With nothing selected there is no text to place, and the result tests as false.
  EXPECT_FALSE(f.lyrics->placeSelectedLyrics());

  f.click(1);
  f.click(0);
  EXPECT_TRUE(f.lyrics->hasSelectedLyrics());
  // Chip 1 was clicked before chip 0, so its word comes first: the order of clicks counts, not the
  // order in the text.
  EXPECT_EQ(f.lyrics->getSelectedLyricsText(), "world Hello");
  EXPECT_EQ(f.fill(0), GREEN);
  EXPECT_EQ(f.fill(1), GREEN);
  EXPECT_EQ(f.lyrics->placeSelectedLyrics(), std::string(MIC) + "world Hello");
  EXPECT_FALSE(f.lyrics->hasSelectedLyrics());
  EXPECT_EQ(f.fill(0), GREY);
  EXPECT_EQ(f.fill(1), GREY);

  // A grey chip is selected again and placed a second time.
  f.click(0);
  EXPECT_EQ(f.fill(0), GREEN);
  EXPECT_EQ(f.lyrics->placeSelectedLyrics(), std::string(MIC) + "Hello");
  EXPECT_EQ(f.fill(0), GREY);

  // A second click on a green chip takes it back out.
  f.click(1);  // grey → green
  f.click(1);  // green → white
  // The chip had been placed before, yet taking it out of the selection makes it white and not
  // grey again: the used mark is lost on reselection.
  EXPECT_EQ(f.fill(1), WHITE);
  EXPECT_FALSE(f.lyrics->hasSelectedLyrics());
}

TEST(LyricsHelperWindow, AChipLiftsUnderThePointer) {
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  f.paste("Hello world");
  const QRect r = f.lyrics->chipRect(0);
  // Samples the pixel row just above the chip's resting place. The rectangle is taken once, before
  // the pointer moves, so white there means that the chip has been drawn higher.
  auto above = [&] { return f.lyrics->chipArea()->grab().toImage().pixelColor(r.center().x(), r.top() - 1); };
  EXPECT_NE(above(), WHITE);
  QTest::mouseMove(f.lyrics->chipArea(), r.center());
  EXPECT_EQ(above(), WHITE);
  QTest::mouseMove(f.lyrics->chipArea(), f.lyrics->chipRect(1).center());
  EXPECT_NE(above(), WHITE);
}

TEST(LyricsHelperWindow, LinesStartNewRowsAndAnEmptyLineLeavesASpacer) {
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  f.paste("a b\nc");
  const QRect a = f.lyrics->chipRect(0), b = f.lyrics->chipRect(1), c = f.lyrics->chipRect(2);
  EXPECT_EQ(a.top(), b.top());
  EXPECT_GT(b.left(), a.right());
  EXPECT_GT(c.top(), a.bottom());
  EXPECT_EQ(c.left(), a.left());
  // The distance between two neighbouring rows, used below as the measure for a text with an empty
  // line and for one with Windows line ends.
  const int lineStep = c.top() - a.top();
  f.paste("a b\n\nc");
  EXPECT_GT(f.lyrics->chipRect(2).top() - f.lyrics->chipRect(0).top(), lineStep);
  f.paste("a b\r\nc\r\n");  // Windows line ends: the same two rows
  EXPECT_EQ(f.lyrics->chipRect(2).top() - f.lyrics->chipRect(0).top(), lineStep);
  EXPECT_EQ(f.lyrics->model().chips()[1].word, "b");
}

TEST(LyricsHelperWindow, ATextChangeClearsTheChipStates) {
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  f.paste("Hello world");
  f.click(0);
  f.lyrics->placeSelectedLyrics();
  f.click(1);
  // Before this, chip 0 is grey and chip 1 is green. Both words are kept in the new text, yet
  // their states are dropped and not matched up by word.
  f.paste("Hello world again");
  EXPECT_FALSE(f.lyrics->hasSelectedLyrics());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(f.fill(i), WHITE) << i;
}

TEST(LyricsHelperWindow, WidthFollowsTheLongestLineWithinItsLimitsAndTheChipsScroll) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += "word" + std::to_string(i) + ' ';
  std::string song;
  for (int i = 0; i < 60; ++i) song += "line " + std::to_string(i) + '\n';
  std::string verse;
  for (int i = 0; i < 14; ++i) verse += "word" + std::to_string(i) + ' ';
  struct Case {
    QSize window;
    std::string text;
    int width;  // 0: the unwrapped row plus 32 px
  };
  // The same 300-word line gives 1000 px in the wide window but 640 px in the 800 px one, so the
  // limit depends on the window. Sixty short lines stay at the 320 px minimum, because the longest
  // line decides and not the number of lines.
  const Case cases[] = {
      {{1600, 1080}, "Hello world", 320},
      {{1600, 1080}, verse, 0},
      {{1600, 1080}, line, 1000},
      {{800, 900}, line, 640},
      {{1600, 1080}, song, 320},
  };
  for (const Case& c : cases) {
    Fixture f(c.window);
    f.lyrics->toggleLyricsPalette();
    f.paste(c.text.c_str());
    int width = c.width;
    if (width == 0) {
      const std::size_t last = f.lyrics->model().chips().size() - 1;
      // The width below is measured from the first chip to the last, which is the row's length
      // only if nothing has wrapped.
      ASSERT_EQ(f.lyrics->chipRect(last).top(), f.lyrics->chipRect(0).top()) << "one row";
      // QRect::right() is left + width - 1, so 1 is added to get the true edge. The 32 px are what
      // the window adds around the row.
      width = f.lyrics->chipRect(last).right() + 1 - f.lyrics->chipRect(0).left() + 32;
      EXPECT_GT(width, 320);
      EXPECT_LT(width, 1000);
    }
    EXPECT_EQ(f.lyrics->width(), width) << c.window.width() << " " << c.text.size();
    EXPECT_LE(f.lyrics->height(), 350);
    EXPECT_TRUE(QRect(QPoint(0, 0), c.window).contains(f.lyrics->geometry()));
    // Every chip fits the area's width: long lines wrap.
    const int area = f.lyrics->chipArea()->width();
    for (std::size_t i = 0; i < f.lyrics->model().chips().size(); ++i)
      ASSERT_LE(f.lyrics->chipRect(i).right(), area) << i;
  }
  // Many lines: the chip area scrolls instead of the window growing.
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  f.paste(song.c_str());
  EXPECT_EQ(f.lyrics->height(), 350);
  EXPECT_GT(f.child<QScrollArea>("lyricsChips")->verticalScrollBar()->maximum(), 0);
}

TEST(LyricsHelperWindow, ReopeningKeepsTheChipsAndComesBackAt580By680) {
  struct Case {
    QSize window;
    bool fitsAt580By680;
  };
  for (const Case c : {Case{{1600, 1080}, true}, Case{{850, 750}, false}}) {
    Fixture f(c.window);
    f.lyrics->toggleLyricsPalette();
    f.paste("Hello wide world");
    // Leaves one chip in each state before closing: chip 2 placed and grey, chip 0 selected and
    // green, chip 1 untouched and white.
    f.click(2);
    f.lyrics->placeSelectedLyrics();
    f.click(0);
    // Moves the helper well away from its usual place, from y = 680 to 380 in the large window, so
    // that the position after reopening cannot be a leftover.
    f.dragHeaderBy({-300, -300});
    ASSERT_LT(f.lyrics->pos().y(), 600);
    QTest::mouseClick(f.child<QPushButton>("floatingPanelClose"), Qt::LeftButton);
    EXPECT_FALSE(f.lyrics->isVisible());
    f.lyrics->toggleLyricsPalette();
    EXPECT_TRUE(f.lyrics->isVisible());
    // In the 850 px window a 320 px helper leaves room only up to x = 530, so 580 is cut down to
    // that, and y is limited in the same way.
    const QPoint expected = c.fitsAt580By680 ? QPoint(580, 680)
                                             : QPoint(std::min(580, f.room().width()), std::min(680, f.room().height()));
    EXPECT_EQ(c.fitsAt580By680, expected == QPoint(580, 680));
    EXPECT_EQ(f.lyrics->pos(), expected) << c.window.width();
    EXPECT_EQ(f.lyrics->getSelectedLyricsText(), "Hello");
    EXPECT_EQ(f.fill(0), GREEN);
    EXPECT_EQ(f.fill(1), WHITE);
    EXPECT_EQ(f.fill(2), GREY);
    EXPECT_FALSE(f.lyrics->textBox()->isVisible());
  }
}

TEST(LyricsHelperWindow, ADragEndsInsideTheWindowAndIsStored) {
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  f.dragHeaderBy({-3000, 3000});
  // The drag overshoots on both axes and stops at the bottom left corner: x at 0, y at the last
  // value that fits.
  EXPECT_EQ(f.lyrics->pos(), QPoint(0, f.room().height()));
  EXPECT_EQ(f.settings.get("norvane_lyrics_palette_position"),
            QString(R"({"x":0,"y":%1})").arg(f.room().height()).toStdString());
  // The second drag starts from the clamped corner and not from the overshot point: x goes from 0
  // to 200, and y rises 100 px from the bottom.
  f.dragHeaderBy({200, -100});
  EXPECT_EQ(f.settings.get("norvane_lyrics_palette_position"),
            QString(R"({"x":200,"y":%1})").arg(f.room().height() - 100).toStdString());
}

TEST(LyricsHelperWindow, AStoredPositionIsApplied50msAfterStartClampedIntoTheWindow) {
  struct Case {
    const char* stored;
    bool applied;
    QPoint at;  // -1: the far edge of the window
  };
  // Out-of-range numbers are clamped: 5000 becomes the far right edge and -20 becomes 0. If one
  // coordinate is a string, the whole position is rejected, even though y is valid.
  const Case cases[] = {
      {R"({"x":100,"y":200})", true, {100, 200}},
      {R"({"x":5000,"y":-20})", true, {-1, 0}},
      {R"({"x":"100","y":200})", false, {}},
      {"garbage", false, {}},
  };
  for (const Case& c : cases) {
    Fixture f({1600, 1080}, c.stored);
    const QPoint before = f.lyrics->pos();
    // One millisecond short of the delay nothing may have moved; the next single step reaches 50
    // ms exactly.
    f.scheduler.advanceBy(49);
    EXPECT_EQ(f.lyrics->pos(), before) << c.stored;
    f.scheduler.advanceBy(1);
    // Applying the position must not open the window.
    EXPECT_FALSE(f.lyrics->isVisible());
    if (!c.applied) {
      EXPECT_EQ(f.lyrics->pos(), before) << c.stored;
      continue;
    }
    const QPoint want(c.at.x() < 0 ? f.room().width() : c.at.x(), c.at.y() < 0 ? f.room().height() : c.at.y());
    EXPECT_EQ(f.lyrics->pos(), want) << c.stored;
  }
  // Shown before then: it stays at its usual place.
  Fixture f({1600, 1080}, R"({"x":100,"y":200})");
  f.lyrics->toggleLyricsPalette();
  f.scheduler.advanceBy(50);
  EXPECT_EQ(f.lyrics->pos(), QPoint(580, 680));
}

TEST(LyricsHelperWindow, TheTextBoxTakesTheFocus100msAfterShowing) {
  Fixture f;
  f.lyrics->toggleLyricsPalette();
  // focusWidget names the field that holds the focus within this window even when the window is
  // not active, so no activation is needed here as it is for hasFocus.
  EXPECT_EQ(f.window.focusWidget(), f.elsewhere);
  f.scheduler.advanceBy(99);
  EXPECT_EQ(f.window.focusWidget(), f.elsewhere);
  f.scheduler.advanceBy(1);
  EXPECT_EQ(f.window.focusWidget(), f.lyrics->textBox());

  // Hidden again before the 100 ms are up: the focus stays where it is.
  f.elsewhere->setFocus();
  // The helper is open at this point, so the three calls hide it, show it and hide it again. The
  // middle one starts a new 100 ms wait, which must have no effect once the helper is hidden.
  f.lyrics->toggleLyricsPalette();
  f.lyrics->toggleLyricsPalette();
  f.lyrics->toggleLyricsPalette();
  f.scheduler.advanceBy(100);
  EXPECT_EQ(f.window.focusWidget(), f.elsewhere);
}

}  // namespace
}  // namespace tival
