// The simulator area: frame loop, stored settings, brightness and
// performance dialogs, the badge and the height handle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPalette>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "page/PageContext.h"
#include "ports/ManualScheduler.h"
#include "simulator/FrameRenderer.h"
#include "simulator/Simulator.h"
#include "simulator/view/BrightnessDialog.h"
#include "simulator/view/ParticlePerformanceDialog.h"
#include "simulator/view/SimulatorSection.h"
#include "simulator/view/StatsBadgeButton.h"

namespace tival {
namespace {

// Members are destroyed in reverse order, so the window goes before the page, settings and clock
// that the section works on. `section` is a plain pointer and the rig never deletes it.
struct SectionRig {
  ManualScheduler clock{1000.0};
  MemorySettingsStore settings;
  std::unique_ptr<PageContext> page;
  std::unique_ptr<QWidget> window;
  SimulatorSection* section = nullptr;

  explicit SectionRig(std::initializer_list<std::pair<const char*, const char*>> stored = {}) {
    // The stored values must be in place before the page and the section are built, because the
    // section takes them up in its construction and a later set would not reach it.
    for (const auto& [key, value] : stored) settings.set(key, value);
    page = std::make_unique<PageContext>(clock, settings);
    window = std::make_unique<QWidget>();
    window->resize(1600, 900);
    section = new SimulatorSection(*page, window.get());
    // Only the width is forced here. The height is the one the section chose itself, from the
    // stored area height plus the drag bar, so tests can check it.
    section->setGeometry(0, 0, 1600, section->height());
    window->show();
  }

  // Display frames at 60 Hz on the page clock.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      // The clock moves before the frame runs, so each frame sees about 16.67 ms of new time; 60
      // frames make one second.
      clock.advanceBy(1000.0 / 60.0);
      section->runFrame();
    }
  }
};

TEST(SimulatorSection, FirstFrameSetsTheGpuFieldAndFramesFollowTheMessageBus) {
  SectionRig rig;
  EXPECT_EQ(rig.page->statusBar.gpu, "");
  rig.frames(1);
  EXPECT_EQ(rig.page->statusBar.gpu, "CPU");
  EXPECT_EQ(rig.section->renderer().frame().width(), 1600);

  // The editor drives the simulator through the page's message bus.
  rig.page->bus.post({{"type", "ctl_commands"},
                      {"target", "water"},
                      {"data", {{"commands", {"005-021", "304-FF0000", "312-FF0000"}}}}});
  // No frame has run since the post, so this also checks that the bus delivers within the call.
  // The particles need frames, which is why they are counted only after the next second.
  EXPECT_EQ(rig.section->simulator().controls().level("r5o"), 5);
  rig.frames(60);
  EXPECT_GT(rig.section->simulator().particlePools().module.length(), 100u);
  EXPECT_GT(rig.section->renderer().lastStrokeCount(), 100u);
  // The badge shows the counts once its quarter-second refresh has come.
  const QString badge = rig.section->badge()->text();
  // Only the two ends of the text are pinned; the figures between them may change without breaking
  // the test.
  EXPECT_TRUE(badge.startsWith("FPS: ")) << badge.toStdString();
  EXPECT_TRUE(badge.endsWith(" | LOD: 150")) << badge.toStdString();
}

TEST(SimulatorSection, LowModeDrawsEveryOtherDisplayFrame) {
  SectionRig rig;
  // The mode arrives as the window sends it; the jets run, so any frame that
  // is not gated moves them.
  rig.page->bus.post({{"type", "setPerformanceMode"}, {"data", {{"mode", "low"}}}});
  rig.page->bus.post({{"type", "ctl_commands"}, {"target", "water"}, {"data", {{"commands", {"005-021"}}}}});
  rig.frames(10);
  const auto hash = rig.section->simulator().stateHash();
  // 16 ms after the tenth frame is too soon for low mode, so this frame must leave the state hash
  // as it was.
  rig.clock.advanceBy(16);
  rig.section->runFrame();
  EXPECT_EQ(rig.section->simulator().stateHash(), hash);  // gated: nothing moved
  // 16 + 18 = 34 ms have now passed since the tenth frame, just over two 60 Hz frames (33.3 ms),
  // so this one has to move the jets.
  rig.clock.advanceBy(18);
  rig.section->runFrame();
  EXPECT_NE(rig.section->simulator().stateHash(), hash);
  EXPECT_EQ(rig.page->statusBar.gpu, "CPU");
}

TEST(SimulatorSection, StoredSettingsAreAppliedAtStart) {
  struct Case {
    const char* height;
    const char* water;
    const char* background;
    int expectedHeight;
    double expectedWater, expectedBackground;
  };
  // Heights outside the range fall back to 450 and are not pulled to the nearest limit: 199, one
  // below the minimum, gives 450 and not 200. Unreadable brightness gives 1.0, while "0" is a real
  // value and must not be taken for a missing one. Brightness is stored in percent, so "150"
  // becomes 1.5.
  const Case cases[] = {
      {"300", "150", "40", 300, 1.5, 0.4},
      {"500", "abc", "200", 450, 1.0, 2.0},  // out of range and unreadable values
      {"199", "0", "100", 450, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SectionRig rig({{"simResizerHeight", c.height}, {"waterBrightness", c.water},
                    {"backgroundBrightness", c.background}});
    EXPECT_EQ(rig.section->areaHeight(), c.expectedHeight) << c.height;
    EXPECT_EQ(rig.section->height(), c.expectedHeight + SimulatorSection::DRAG_BAR_H);
    EXPECT_DOUBLE_EQ(rig.section->renderer().waterBrightness(), c.expectedWater) << c.water;
    EXPECT_DOUBLE_EQ(rig.section->renderer().backgroundBrightness(), c.expectedBackground);
  }
}

TEST(SimulatorSection, DraggingTheHandleStopsAt200ScalesTheViewAndStoresOnRelease) {
  SectionRig rig;
  SimulatorSection* s = rig.section;
  // With nothing stored the area is 450 high, so y = 455 lies 5 px below it, in the drag bar.
  const QPoint handle(800, 455);
  QTest::mousePress(s, Qt::LeftButton, {}, handle);
  // The pointer goes up by 300, which would leave 150, so the result of 200 comes from the lower
  // limit. The event names no button of its own but lists the left one as held, as Qt does for
  // moves during a drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(800, 155), s->mapToGlobal(QPointF(800, 155)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(s, &move);
  EXPECT_EQ(s->areaHeight(), 200);
  EXPECT_NEAR(s->viewScale(), 0.444, 0.0005);
  // 1600 · 200 / 450 = 711.1, cut to 711; the left edge is then 889 / 2 = 444 in whole pixels.
  EXPECT_EQ(s->viewRect().width(), 711);  // 1600 · 200/450, centred
  EXPECT_EQ(s->viewRect().x(), (1600 - 711) / 2);
  // Nothing may be written while the drag is under way; the release alone stores the height.
  EXPECT_FALSE(rig.settings.get("simResizerHeight").has_value());
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(800, 155));
  EXPECT_EQ(rig.settings.get("simResizerHeight"), "200");
  // The badge and the brightness button shrink with the view and stay apart.
  rig.frames(20);
  // Twenty frames are 333 ms, past the badge's quarter-second refresh, so it has its text and the
  // overlap check works on a filled badge.
  EXPECT_FALSE(s->badge()->text().isEmpty());
  EXPECT_FALSE(s->badge()->geometry().intersects(s->brightnessButton()->geometry()));
  EXPECT_TRUE(s->viewRect().contains(s->brightnessButton()->geometry()));
}

TEST(SimulatorSection, ResizingTheAreaLaysTheNozzlesOutAgain) {
  SectionRig rig;
  Simulator& sim = rig.section->simulator();
  auto post = [&](const char* type, Json data) {
    rig.page->bus.post({{"type", type}, {"target", "water"}, {"data", std::move(data)}});
  };
  post("ctl_commands", {{"commands", {"001-021", "006-021", "013-005", "007-021"}}, {"isPlayback", true}});
  rig.frames(30);
  // A new module spacing alone moves no nozzle ...
  post("control_update", {{"controlType", "simSpacing"}, {"value", 300}});
  // The centre still has its place from the first layout although the spacing is already 300; the
  // resize further down is what applies it.
  EXPECT_DOUBLE_EQ(sim.geometry().centers[0], 230);
  const std::size_t live = sim.particlePools().module.length();
  ASSERT_GT(live, 0u);

  // ... the next resize lays the row out from it: D = 6 · 300 + 150 = 1950,
  // scale s = 1600 / 1950, centres 800 + (i − 3) · 300 s, ring nozzles
  // 10 s apart, w1f = 150 s, o = 18 s + 5.
  rig.section->resize(1400, rig.section->height());
  // The widget is now 1400 wide, yet the expected numbers keep 1600 and the centre 800, because
  // the layout does not follow the widget's width. In figures: s ≈ 0.8205, c0 ≈ 61.54 and o ≈
  // 19.77.
  const double s = 1600.0 / 1950.0;
  const double c0 = 800 - 3 * 300 * s;
  const double o = 18 * s + 5;
  struct Row {
    const char* what;
    double actual;
    double expected;
  };
  // In a centred row of n nozzles the first lies (n − 1) / 2 gaps left of the middle, hence 7.5
  // gaps for 16, 1.5 for 4 and 24.5 for 50. The spout, the helix and the curtain have no s in
  // their formulas: the new spacing must leave them alone.
  const Row rows[] = {
      {"module 1 centre", sim.geometry().centers[0], c0},
      {"module 7 centre", sim.geometry().centers[6], 800 + 3 * 300 * s},
      {"ring 1, module 1, first nozzle", sim.moduleSystem().rings[0].nozzleX[0][0], c0 - 7.5 * 10 * s},
      {"left sweep, module 1", sim.moduleSystem().sweeps[0].nozzleX[0], c0 - 75 * s - o + 20},
      {"right candelabra, module 1, nozzle 5", sim.moduleSystem().candelabra.rightX[0][4],
       c0 + 75 * s + o - 5 * s - 4 * 2 * s},
      {"left bazooka", sim.bazookaSystem().nozzles[0].x, c0 - 75 * s - o},
      {"dove unit 1", sim.dovesSystem().nozzles[0].x, 800 - 1.5 * 300 * s},
      {"spout", sim.spoutSystem().nozzleX, 800},
      {"helix nozzle 1", sim.helixSystem().nozzles[0].x, 835},
      {"curtain valve 1 (its own spacing)", sim.curtainSystem().nozzleX(0), 800 - 24.5 * 26},
  };
  for (const Row& row : rows) EXPECT_NEAR(row.actual, row.expected, 1e-9) << row.what;
  EXPECT_EQ(sim.particlePools().module.length(), live) << "drops in flight stay";

  // Jets keep running on the new layout.
  rig.frames(30);
  EXPECT_GT(sim.particlePools().module.length(), 0u);
}

TEST(SimulatorSection, BrightnessDialogOpensFromButtonAndMessageAndStoresItsValues) {
  SectionRig rig({{"waterBrightness", "80"}});
  rig.page->bus.post({{"type", "show_brightness_dialog"}, {"target", "water"}});
  BrightnessDialog* dialog = rig.section->brightnessDialog();
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_EQ(dialog->waterText()->text(), "Water Brightness: 80%");
  EXPECT_EQ(dialog->waterSlider()->value(), 80);
  EXPECT_EQ(dialog->panel()->width(), BrightnessDialog::PANEL_WIDTH);

  // Setting the slider is enough: text, renderer and stored value all follow within the call, with
  // no confirming step.
  dialog->waterSlider()->setValue(200);
  EXPECT_EQ(dialog->waterText()->text(), "Water Brightness: 200%");
  EXPECT_DOUBLE_EQ(rig.section->renderer().waterBrightness(), 2.0);
  EXPECT_EQ(rig.settings.get("waterBrightness"), "200");
  dialog->backgroundSlider()->setValue(0);
  EXPECT_EQ(dialog->backgroundText()->text(), "Background Brightness: 0%");
  EXPECT_EQ(rig.settings.get("backgroundBrightness"), "0");

  // A click on the backdrop, outside the panel, closes it.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, dialog->height() - 5));
  EXPECT_FALSE(dialog->isOpen());
  // `dialog` is still the pointer taken before the first closing, so closing must keep the object
  // alive and the button must open the same one again.
  rig.section->brightnessButton()->click();
  EXPECT_TRUE(dialog->isOpen());
  EXPECT_EQ(rig.section->brightnessButton()->toolTip(), "Water Brightness");
  dialog->closeButton()->click();
  EXPECT_FALSE(dialog->isOpen());
}

TEST(SimulatorSection, BadgeOpensParticlePerformanceWherePresetsApplyAndStore) {
  SectionRig rig;
  StatsBadgeButton* badge = rig.section->badge();
  EXPECT_DOUBLE_EQ(badge->opacity(), StatsBadgeButton::RESTING_OPACITY);
  // Hover is simulated by sending the enter and leave events directly, so the result does not
  // depend on where the real pointer is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(badge, &enter);
  EXPECT_DOUBLE_EQ(badge->opacity(), 1.0);
  EXPECT_TRUE(badge->styleSheet().contains("#10b981"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(badge, &leave);
  EXPECT_DOUBLE_EQ(badge->opacity(), StatsBadgeButton::RESTING_OPACITY);
  badge->click();
  ParticlePerformanceDialog* dialog = rig.section->particlePerformanceDialog();
  // An assertion that ends the test, since the steps below click inside the open dialog.
  ASSERT_TRUE(dialog->isOpen());
  EXPECT_EQ(dialog->valueText()->text(), "150 pps");

  dialog->presetButton(0)->click();  // "Low (120)"
  EXPECT_EQ(dialog->presetButton(0)->text(), "Low (120)");
  EXPECT_EQ(dialog->valueText()->text(), "120 pps");
  EXPECT_EQ(rig.section->simulator().load().loadLevel(), 120);
  EXPECT_EQ(rig.section->simulator().load().peacockCap, 1500);
  EXPECT_EQ(rig.settings.get("waterSimLOD"), "120");

  // The top of the slider's range is taken from the slider itself, and the text then pins it at
  // 240.
  dialog->slider()->setValue(dialog->slider()->maximum());
  EXPECT_EQ(dialog->valueText()->text(), "240 pps");
  EXPECT_EQ(rig.settings.get("waterSimLOD"), "240");
  // The badge refreshes only as frames run; 30 frames are half a second, enough for the new figure
  // to show.
  rig.frames(30);
  EXPECT_TRUE(badge->text().endsWith("LOD: 240")) << badge->text().toStdString();

  dialog->closeButton()->click();
  EXPECT_FALSE(dialog->isOpen());
}

// The frame as the window's buffer holds it after the repaints: copied
// straight in by the painting threads, at the view's place, leaving what is
// above the view alone.
TEST(SimulatorSection, TheWindowShowsTheFrameAsDrawnAndKeepsWhatLiesAboveIt) {
  ManualScheduler clock{1000.0};
  MemorySettingsStore settings;
  PageContext page(clock, settings);
  QWidget window;
  window.resize(1800, 600);
  auto* section = new SimulatorSection(page, &window);
  // Off the window's corner, so the view's place in the buffer matters.
  section->setGeometry(0, 30, 1700, section->height());
  section->brightnessButton()->hide();
  section->badge()->hide();
  auto* panel = new QWidget(&window);  // an opaque panel over part of the view
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, QColor(255, 0, 255));
  panel->setPalette(palette);
  panel->setGeometry(600, 130, 120, 60);
  panel->hide();
  window.show();
  // This test runs the frames itself and lets the event loop run between
  // them: the section's own frame loop would draw again in there (at the
  // same page-clock time) whenever a frame takes longer than the loop's
  // interval, as on a loaded machine, after the repaint had copied it.
  for (QTimer* timer : section->findChildren<QTimer*>()) timer->stop();
  section->renderer().setWorkers(2);
  page.bus.post({{"type", "ctl_commands"},
                 {"target", "water"},
                 {"data", {{"commands", {"005-021", "304-FF0000", "312-FF0000"}}}}});
  auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      clock.advanceBy(1000.0 / 60.0);
      section->runFrame();
      QApplication::processEvents();
    }
  };
  auto* store = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
  ASSERT_NE(store, nullptr);
  // Pixels of the view in the window's buffer that differ from the frame,
  // outside `skip` (window coordinates).
  auto differing = [&](const QRect& skip) {
    const FrameBuffer& frame = section->renderer().frame();
    const QPoint at = section->mapTo(&window, QPoint(50, 0));
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(store->constScanLine(at.y() + y));
      for (int x = 0; x < frame.width(); ++x) {
        if (!skip.contains(at.x() + x, at.y() + y) && (row[at.x() + x] | 0xff000000u) != frame.pixel(x, y)) ++count;
      }
    }
    return count;
  };

  frames(90);
  EXPECT_GT(section->renderer().lastStrokeCount(), 100u);
  EXPECT_GT(section->straightCopies(), 0);
  EXPECT_EQ(differing(QRect()), 0);

  panel->show();
  panel->raise();
  frames(5);
  EXPECT_EQ(differing(panel->geometry()), 0);
  for (const QPoint p : {QPoint(600, 130), QPoint(719, 189), QPoint(660, 160)}) {
    EXPECT_EQ(store->pixel(p), qRgb(255, 0, 255)) << p.x() << "," << p.y();
  }
}

}  // namespace
}  // namespace tival
