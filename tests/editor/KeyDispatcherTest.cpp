/*
 * Checks which action each key press reaches, by filling the dispatcher's action table with
 * callbacks that write their name to a log and comparing that log with the expected text. A press
 * goes through Recorder::press, which also tells a refused key from one that was taken. Selection
 * and playback are plain flags the dispatcher queries through callbacks, so a test can change them
 * between presses. The last test compares the shortcut list with the actions that are set, and
 * with a dispatcher that has none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/KeyDispatcher.h"

namespace tival {
namespace {

// The callbacks capture this, so a Recorder must stay where it was built: a copy would still log
// into, and read the flags of, the first one.
struct Recorder {
  std::vector<std::string> log;
  bool selection = true;
  bool playing = false;
  KeyDispatcher dispatcher;
  Recorder() {
    KeyDispatcher::Actions a;
    // Returns a callback that logs the name when it runs. Only the pointer is kept, which is
    // enough for string literals because they live as long as the program.
    auto note = [this](const char* name) { return [this, name] { log.push_back(name); }; };
    a.escape = note("escape");
    a.gradient = note("gradient");
    a.fadeUp = note("fadeUp");
    a.fadeDown = note("fadeDown");
    a.fill = note("fill");
    a.toggleLoop = note("loop");
    a.playCollapsed = note("playCollapsed");
    a.save = note("save");
    a.refreshAtPlayhead = note("refresh");
    a.undoHistory = note("undoHistory");
    a.redo = note("redo");
    a.copy = note("copy");
    a.cut = note("cut");
    a.paste = note("paste");
    a.simulatedRightClick = [this](bool shift, bool, bool) { log.push_back(shift ? "rightClick+shift" : "rightClick"); };
    a.offerLicenceReset = note("licenceReset");
    // Queries are not logged. They read the flag at the time of the call, so changing it after
    // construction takes effect on the next press.
    a.hasSelection = [this] { return selection; };
    a.clearSelectionAndReset = note("clearReset");
    a.applyValueToSelection = [this](int v) { log.push_back("level" + std::to_string(v)); };
    a.togglePlay = note("play");
    a.preview = note("preview");
    a.isPlaying = [this] { return playing; };
    a.collapseModules = note("collapse");
    a.expandModules = note("expand");
    a.previousEditedColumn = note("prevEdited");
    a.nudgeRight = note("right");
    a.nudgeLeft = note("left");
    a.togglePalette = note("palette");
    a.toggleActiveWater = note("activeWater");
    a.toggleAudioSync = note("audioSync");
    a.toggleEyedropper = note("eyedropper");
    dispatcher.setActions(a);
  }
  // Clears the log first, so each result covers one key alone. "-" means refused with nothing run;
  // a refused key that still ran something gets its own text and so fails any "-" case. Several
  // actions are joined in the order they ran, as in "rightClick+shift,licenceReset".
  std::string press(KeyPress k) {
    log.clear();
    const bool taken = dispatcher.handle(k);
    if (!taken) return log.empty() ? "-" : "untaken but ran " + log.front();
    return log.empty() ? "taken, nothing ran" : [&] {
      std::string s;
      for (const auto& e : log) s += (s.empty() ? "" : ",") + e;
      return s;
    }();
  }
};

// Sets mod and ctrl together, so these presses look like Ctrl on a platform where Ctrl is the
// command modifier.
KeyPress letter(char c, bool shift = false, bool mod = false, bool alt = false) {
  KeyPress k;
  k.key = KeyPress::Key::Letter;
  k.letter = c;
  k.shift = shift;
  k.mod = k.ctrl = mod;
  k.alt = alt;
  return k;
}
KeyPress key(KeyPress::Key which, bool shift = false, bool mod = false) {
  KeyPress k;
  k.key = which;
  k.shift = shift;
  k.mod = k.ctrl = mod;
  return k;
}
KeyPress digit(int d) {
  KeyPress k;
  k.key = KeyPress::Key::Digit;
  k.digit = d;
  return k;
}

TEST(KeyDispatcher, TableOrder) {
  using K = KeyPress::Key;
  Recorder r;
  struct Case {
    KeyPress key;
    const char* expected;
  };
  // One recorder serves the whole table, with a selection and playback stopped, so keys that
  // depend on either are tested in their accepting state. Near misses sit beside the hits: digits
  // 0 to 5 set a level while 6 and 9 are refused, and Y needs Mod without Shift.
  const Case cases[] = {
      {letter('G', false, true), "gradient"},  // any modifiers
      {letter('U'), "fadeUp"},
      {letter('D', true), "fadeDown"},
      {letter('F'), "fill"},
      {letter('L'), "loop"},
      {letter('L', false, true), "-"},  // not with Mod
      {key(K::Space, true), "playCollapsed"},
      {key(K::Space), "play"},
      {letter('S', false, true), "save"},
      {letter('R', false, true), "refresh"},
      {letter('Z', false, true), "undoHistory"},  // never undoes directly
      {letter('Z', true, true), "redo"},
      {letter('Y', false, true), "redo"},
      {letter('Y', true, true), "-"},
      {letter('Y'), "-"},
      {letter('C', false, true), "copy"},
      {letter('X', false, true), "cut"},
      {letter('V', false, true), "paste"},
      {key(K::Delete), "rightClick"},
      {key(K::Backspace, true), "rightClick+shift,licenceReset"},
      {key(K::KeypadMinus), "clearReset"},
      {digit(0), "level0"},
      {digit(5), "level5"},
      {digit(6), "-"},
      {digit(9), "-"},
      {letter('P'), "preview"},
      {letter('M'), "-"},  // markers are not drawn yet
      {key(K::Up, true), "collapse"},
      {key(K::Down, true), "expand"},
      {key(K::Left, true), "prevEdited"},
      {key(K::Right, true), "right"},
      {key(K::Right), "right"},
      {key(K::Left), "left"},
      {letter('B'), "-"},
      {letter('S'), "-"},
      {letter('C'), "palette"},
      {letter('A'), "activeWater"},
      {letter('Q'), "audioSync"},
      {letter('K', true, false, true), "eyedropper"},
      {letter('W'), "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(r.press(c.key), c.expected) << c.expected;
}

TEST(KeyDispatcher, TypingGuardAndConditions) {
  using K = KeyPress::Key;
  Recorder r;
  KeyPress typed = letter('F');
  typed.typing = true;
  EXPECT_EQ(r.press(typed), "-");
  KeyPress space = key(K::Space);
  space.typing = true;
  EXPECT_EQ(r.press(space), "-");
  KeyPress esc = key(K::Escape);
  esc.typing = true;
  EXPECT_EQ(r.press(esc), "escape");  // always acts

  // The table above takes both keys when a selection exists; without one they are refused, not
  // taken and ignored.
  r.selection = false;
  EXPECT_EQ(r.press(digit(3)), "-");
  EXPECT_EQ(r.press(key(K::KeypadMinus)), "-");
  // The selection is still off here. Shift + Up gave "collapse" in the table, where there was a
  // selection and nothing was playing.
  r.playing = true;
  EXPECT_EQ(r.press(key(K::Up, true)), "-");
}

// The Keyboard Shortcuts dialog lists the table: a feature that is not
// there (markers, beat detection, sequences, waves in this recorder) is not
// listed, and every listed row is a key the dispatcher takes.
TEST(KeyDispatcher, ListsExactlyTheShortcutsWhoseActionIsThere) {
  Recorder r;
  std::vector<std::string> keys;
  for (const ShortcutText& s : r.dispatcher.shortcuts()) keys.push_back(s.keys);
  // The comparison covers order as well as content. The two redo keys share one row. The escapes
  // are UTF-8 bytes, and the literal before "5" is split because a hex escape would otherwise take
  // the 5 as another digit.
  EXPECT_EQ(keys, (std::vector<std::string>{"Esc", "G", "U", "D", "F", "L", "Shift + Space", "Ctrl/Cmd + S",
                                            "Ctrl/Cmd + R", "Ctrl/Cmd + Z", "Ctrl/Cmd + Shift + Z, Ctrl/Cmd + Y",
                                            "Ctrl/Cmd + C", "Ctrl/Cmd + X", "Ctrl/Cmd + V", "Delete / Backspace",
                                            "Keypad \xE2\x88\x92", "0\xE2\x80\x93" "5", "Space", "P",
                                            "Shift + \xE2\x86\x91", "Shift + \xE2\x86\x93",
                                            "Shift + \xE2\x86\x90", "\xE2\x86\x92", "\xE2\x86\x90", "C", "A",
                                            "Q", "Shift + Option"}));
  EXPECT_EQ(r.dispatcher.shortcuts()[17], (ShortcutText{"Space", "Play/Pause (when not typing)"}));

  // With no actions set the list is empty, and setting one callback adds exactly its row.
  KeyDispatcher none;
  EXPECT_TRUE(none.shortcuts().empty());
  KeyDispatcher::Actions onlyMarker;
  onlyMarker.addMarker = [] {};
  none.setActions(onlyMarker);
  EXPECT_EQ(none.shortcuts(), (std::vector<ShortcutText>{{"M", "drop a marker at the current time"}}));
  KeyPress m;
  m.key = KeyPress::Key::Letter;
  m.letter = 'M';
  // The table test expects "-" for M because Recorder leaves addMarker unset; with it set the key
  // is taken, even though no selection or playback query exists.
  EXPECT_TRUE(none.handle(m));
}

}  // namespace
}  // namespace tival
