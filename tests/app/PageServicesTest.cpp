/*
 * Tests for the message bus, the bridge, the splash screen, message boxes, the status bar, the
 * idle watch and the stored window size. Where time matters, a ManualScheduler stands in for the
 * clock and moves only when a test advances it, so limits can be checked to the millisecond
 * without waiting.
 */
#include <gtest/gtest.h>

#include "app/IdleWatch.h"
#include "app/MessageBoxController.h"
#include "page/MessageBus.h"
#include "app/SplashController.h"
#include "page/StatusBarModel.h"
#include "page/TivalBridge.h"
#include "app/WindowSizeStore.h"
#include "ports/ManualScheduler.h"
#include "util/Log.h"

namespace tival {
namespace {

TEST(MessageBus, DeliversInOrderBeforePostReturnsAndIsolatesFailures) {
  ManualScheduler clock;
  MessageBus bus(&clock);
  std::vector<std::string> seen;
  std::vector<std::string> errors;
  bus.setErrorReporter([&](const std::string& e) { errors.push_back(e); });
  bus.addListener([&](const Json& m) { seen.push_back("first:" + m["type"].get<std::string>()); });
  bus.addListener([&](const Json&) { throw std::runtime_error("boom"); });
  bus.addListener([&](const Json& m) {
    seen.push_back("third:" + m["type"].get<std::string>());
    // A listener posting again sees the nested message handled first.
    if (m["type"] == "ctl_commands") bus.post({{"type", "nested"}});
  });

  bus.post({{"type", "ctl_commands"}, {"target", "water"}, {"data", {{"commands", {"003-020"}}}}});
  // The third listener notes the outer message before posting, so the nested one comes last in the
  // list and has already been delivered when the outer post() returns.
  EXPECT_EQ(seen, (std::vector<std::string>{"first:ctl_commands", "third:ctl_commands",
                                            "first:nested", "third:nested"}));
  // The throwing listener runs once for the outer and once for the nested message, and neither
  // failure keeps the third listener from its turn.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

// A missing type, an empty type and a plain string are treated alike: page listeners never get
// them, while window listeners do once the scheduler runs, even with an advance of 0.
TEST(MessageBus, MessageWithoutTypeIsNotDeliveredSynchronously) {
  ManualScheduler clock;
  MessageBus bus(&clock);
  int pageMessages = 0, windowMessages = 0;
  bus.addListener([&](const Json&) { ++pageMessages; });
  bus.addWindowMessageListener([&](const Json&) { ++windowMessages; });
  bus.post({{"target", "water"}});
  bus.post({{"type", ""}});
  bus.post("just text");
  EXPECT_EQ(pageMessages, 0);
  EXPECT_EQ(windowMessages, 0);
  clock.advanceBy(0);
  EXPECT_EQ(pageMessages, 0);
  EXPECT_EQ(windowMessages, 3);
}

TEST(TivalBridge, CallsExistingOperationsOnly) {
  OperationTable sim, grid;
  Json got;
  sim.add("reset", [&](const Json& d) { got = d; });
  TivalBridge bridge(sim, grid);
  EXPECT_TRUE(bridge.sendToSimulator("reset", {{"all", true}}));
  EXPECT_EQ(got["all"], true);
  // An unknown name is refused, and so is "reset" on the grid, because it was added to the
  // simulator's table only.
  EXPECT_FALSE(bridge.sendToSimulator("explode", {}));
  EXPECT_FALSE(bridge.sendToAudioGrid("reset", {}));
}

TEST(Splash, StaysAtLeast1500msAndAtMost3000ms) {
  struct Case {
    std::optional<double> loadedAtMs;
    double hiddenAtMs;
  };
  // Loading at 200 ms is held until the minimum of 1500, loading at 2000 or 2999 hides the splash
  // at once, and a page that never loads is cut off at 3000.
  for (const Case& c : {Case{200, 1500}, Case{2000, 2000}, Case{std::nullopt, 3000}, Case{2999, 2999}}) {
    ManualScheduler clock;
    double hiddenAt = -1;
    SplashController splash(clock, [&] { hiddenAt = clock.nowMs(); });
    ASSERT_TRUE(splash.show());
    if (c.loadedAtMs) {
      clock.advanceTo(*c.loadedAtMs);
      splash.pageLoaded();
    }
    clock.advanceTo(10000);
    EXPECT_DOUBLE_EQ(hiddenAt, c.hiddenAtMs);
    EXPECT_TRUE(splash.splashHidden());
    EXPECT_FALSE(splash.show()) << "never shown again while the program runs";
  }
}

// Records titles and dismissals instead of drawing anything, so the tests can see which request is
// on view.
class FakePresenter : public MessageBoxPresenter {
 public:
  void present(const MessageBoxRequest& r) override { shown.push_back(r.title); }
  void dismiss() override { ++dismissed; }
  std::vector<std::string> shown;
  int dismissed = 0;
};

TEST(MessageBox, ConfirmPromptAndQueue) {
  FakePresenter view;
  MessageBoxController box(view);
  std::optional<bool> confirmed;
  box.customConfirm("Delete?", [&](bool ok) { confirmed = ok; });
  // The outer optional tells whether the callback ran, the inner one whether a text was given, so
  // a cancelled prompt differs from one not answered yet.
  std::optional<std::optional<std::string>> prompted;
  box.customPrompt("Name", "Enter a name", "default", [&](std::optional<std::string> v) { prompted = v; });
  bool alerted = false;
  box.customAlert("Done", [&] { alerted = true; });
  // Three requests were made but only the first is shown. Each answer below brings up the next in
  // order.
  EXPECT_EQ(view.shown, (std::vector<std::string>{"Confirm"}));
  EXPECT_EQ(box.waitingCount(), 2u);

  box.answer(1);  // Cancel
  ASSERT_TRUE(confirmed.has_value());
  EXPECT_FALSE(*confirmed);
  EXPECT_EQ(view.shown.back(), "Name");
  EXPECT_EQ(box.currentRequest()->fieldDefault, "default");
  box.answer(0, "");  // OK on an empty field gives an empty text, not nothing
  ASSERT_TRUE(prompted.has_value());
  ASSERT_TRUE(prompted->has_value());
  EXPECT_EQ(**prompted, "");
  EXPECT_EQ(view.shown.back(), "Message");
  box.acceptDefault();
  EXPECT_TRUE(alerted);
  EXPECT_FALSE(box.isOpen());

  box.customPrompt("Name", "", "", [&](std::optional<std::string> v) { prompted = v; });
  box.escape();
  // The earlier answer left an empty text here, so an empty inner optional proves that Escape
  // reported anew.
  EXPECT_FALSE(prompted->has_value());
  std::string pressed;
  box.show("Title", "Pick", {"Yes", "No", "Later"}, [&](const std::string& b) { pressed = b; });
  box.answer(1);
  EXPECT_EQ(pressed, "No");
  box.show("Title", "Only", {}, [&](const std::string& b) { pressed = b; });
  // An empty button list becomes a single "OK", and Escape then counts as pressing it.
  EXPECT_EQ(box.currentRequest()->buttons, (std::vector<std::string>{"OK"}));
  box.escape();
  EXPECT_EQ(pressed, "OK");
}

TEST(StatusBar, StatusSongAndOffsetRules) {
  StatusBarModel bar;
  EXPECT_EQ(bar.song, "No audio loaded");
  bar.updateStatusBar("playback");
  EXPECT_EQ(bar.status, "Playback");
  EXPECT_EQ(bar.statusColor, StatusBarModel::PLAYBACK_COLOR);
  bar.updateStatusBar("saved");
  EXPECT_EQ(bar.status, "Saved");
  EXPECT_EQ(bar.statusColor, StatusBarModel::EDITING_COLOR);
  bar.updateStatusBar(std::nullopt, StatusBarModel::songLabel("Song A", "/home/u/Music/Song A.mp3"));
  EXPECT_EQ(bar.song, "Song A [/home/u/Music/Song A.mp3]");
  // An empty song label restores the default text, whereas nullopt, as in the next update, leaves
  // the song alone.
  bar.updateStatusBar(std::nullopt, "");
  EXPECT_EQ(bar.song, "No audio loaded");
  EXPECT_EQ(bar.offsetText(), "");
  bar.updateStatusBar(std::nullopt, std::nullopt, -40);
  EXPECT_EQ(bar.offsetText(), "-40ms");

  bar.updateStatusBar("editing");
  // Polling shows "Playback" only when the position is above 0 and the flag is true; once the flag
  // drops, "Editing" returns although the position is still 1.2.
  bar.poll(0.0, true, "");
  EXPECT_EQ(bar.status, "Editing");
  bar.poll(1.2, true, "");
  EXPECT_EQ(bar.status, "Playback");
  bar.poll(1.2, false, "");
  EXPECT_EQ(bar.status, "Editing");
}

TEST(IdleWatch, CleansUpAfterFiveIdleMinutesUnlessPlaying) {
  ManualScheduler clock;
  bool playing = false;
  IdleWatch idle(clock, [&] { return playing; });
  idle.start();
  clock.advanceBy(4 * 60000);
  idle.activity();
  // The activity at minute 4 restarts the count. At minute 9 exactly five minutes have passed and
  // nothing is cleaned up yet; the clean-up shows by minute 10.
  clock.advanceBy(5 * 60000);
  EXPECT_EQ(idle.cleanUps(), 0);
  clock.advanceBy(60000);
  EXPECT_EQ(idle.cleanUps(), 1);
  playing = true;
  // Three more minutes while playing add no clean-up, and after stop() even ten idle minutes add
  // none.
  clock.advanceBy(3 * 60000);
  EXPECT_EQ(idle.cleanUps(), 1);
  idle.stop();
  playing = false;
  clock.advanceBy(10 * 60000);
  EXPECT_EQ(idle.cleanUps(), 1);
}

TEST(WindowSize, RestoresValidValuesAndSavesAfterTheLastResize) {
  ManualScheduler clock;
  MemorySettingsStore settings;
  WindowSizeStore store(settings, clock);
  EXPECT_FALSE(store.restore());
  // The log is silenced while the bad values are tried, and the old sink is put back afterwards.
  Log::Sink old = Log::setSink([](Log::Level, std::string_view) {});
  for (const char* bad : {"not json", "{\"width\":\"a\",\"height\":3}", "[1,2]", "{\"width\":-5,\"height\":3}"}) {
    settings.set("windowSize", bad);
    EXPECT_FALSE(store.restore()) << bad;
  }
  Log::setSink(old);
  store.resized({1200, 800});
  clock.advanceBy(300);
  store.resized({1300, 900});
  // The second resize restarts the wait: 799 ms after the first but 499 after the second, the
  // store still holds the last bad value. One more millisecond writes the newer size only.
  clock.advanceBy(499);
  EXPECT_EQ(settings.get("windowSize"), "{\"width\":-5,\"height\":3}") << "nothing saved before 500 ms of quiet";
  clock.advanceBy(1);
  EXPECT_EQ(settings.get("windowSize"), "{\"width\":1300,\"height\":900}");
  auto restored = store.restore();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->width, 1300);
  EXPECT_EQ(restored->height, 900);
}

}  // namespace
}  // namespace tival
