/*
 * Maps a key press to an editor action through one ordered table, ROWS. handle deals with Escape
 * first, drops other keys while the user is typing, and then lets the first row whose matches
 * accepts the press decide the result. shortcuts walks the same table to list the rows whose
 * feature is present. Both read the callbacks given to setActions, and an empty one makes its key
 * count as not taken.
 */
#include "editor/KeyDispatcher.h"


namespace tival {
namespace {

using Key = KeyPress::Key;
using Actions = KeyDispatcher::Actions;

// Calls the action if it is set; the result becomes handle's answer to whether the key was taken.
bool run(const std::function<void()>& f) {
  if (!f) return false;
  f();
  return true;
}

// Letters are compared in upper case whatever Shift is doing; Shift is tested apart, by the
// helpers below.
bool isLetter(const KeyPress& k, char c) { return k.key == Key::Letter && k.letter == c; }
bool bare(const KeyPress& k) { return !k.shift && !k.mod && !k.ctrl && !k.alt; }
bool shiftOnly(const KeyPress& k) { return k.shift && !k.mod && !k.ctrl && !k.alt; }
// ctrl is not tested here because off macOS the Ctrl key sets both mod and ctrl; requiring it to
// be false would block Ctrl + S there. modShift leaves it out for the same reason.
bool modOnly(const KeyPress& k) { return k.mod && !k.shift && !k.alt; }
bool modShift(const KeyPress& k) { return k.mod && k.shift && !k.alt; }

// One row: the keys it takes, what it does, whether its feature is there,
// and the action (which says whether the key was taken).
struct Row {
  const char* keys;
  const char* description;
  bool (*matches)(const KeyPress&);
  // May be null only when the row sets both act and has: handle falls back to this pointer without
  // act, and present does so without has.
  std::function<void()> Actions::*action;  // the row's action, when it is a plain call
  // Takes precedence over action in handle. A row may set both: keypad minus uses act to demand a
  // selection, while action still tells the shortcut list that the feature is there.
  bool (*act)(const Actions&, const KeyPress&) = nullptr;  // otherwise
  bool (*has)(const Actions&) = nullptr;  // whether `act`'s feature is there, when `action` does not say
};

// The lambda captures nothing, so it converts to the plain function pointer that matches holds.
// The expression refers to the key press as k.
#define KEY(expr) [](const KeyPress& k) { return static_cast<bool>(expr); }

// Order matters, since a press can fit several rows. Shift + Option + G is a gradient fill,
// because the G row accepts any modifiers and stands before the eyedropper row, which matches any
// key pressed with Shift and Option. Put a new row ahead of the broader ones it overlaps.
const Row ROWS[] = {
    // Colour operations take any modifiers.
    {"G", "Gradient fill", KEY(isLetter(k, 'G')), &Actions::gradient},
    {"U", "Fade Up", KEY(isLetter(k, 'U')), &Actions::fadeUp},
    {"D", "Fade Down", KEY(isLetter(k, 'D')), &Actions::fadeDown},
    {"F", "Apply active palette color to selection", KEY(isLetter(k, 'F')), &Actions::fill},
    {"L", "Loop selection", KEY(isLetter(k, 'L') && !k.mod && !k.ctrl && !k.alt), &Actions::toggleLoop},
    {"Shift + Space", "Collapse the grid's categories and play", KEY(k.key == Key::Space && shiftOnly(k)),
     &Actions::playCollapsed},
    {"Ctrl/Cmd + S", "Save fountain file", KEY(modOnly(k) && isLetter(k, 'S')), &Actions::save},
    {"Ctrl/Cmd + R", "Refresh animation from current position", KEY(modOnly(k) && isLetter(k, 'R')),
     &Actions::refreshAtPlayhead},
    {"Ctrl/Cmd + Z", "Open Undo History (click item to undo)", KEY(modOnly(k) && isLetter(k, 'Z')),
     &Actions::undoHistory},
    {"Ctrl/Cmd + Shift + Z, Ctrl/Cmd + Y", "Redo the last undone edit",
     KEY((modShift(k) && isLetter(k, 'Z')) || (modOnly(k) && isLetter(k, 'Y'))), &Actions::redo},
    {"Ctrl/Cmd + C", "copy", KEY(modOnly(k) && isLetter(k, 'C')), &Actions::copy},
    {"Ctrl/Cmd + X", "cut", KEY(modOnly(k) && isLetter(k, 'X')), &Actions::cut},
    {"Ctrl/Cmd + V", "paste", KEY(modOnly(k) && isLetter(k, 'V')), &Actions::paste},
    {"Delete / Backspace", "Right-click where the pointer is (with Shift: offer to reset the license agreement)",
     KEY(k.key == Key::Delete || k.key == Key::Backspace), nullptr,
     [](const Actions& a, const KeyPress& k) {
       // Without the right-click action the key is not taken, and the licence offer is not made
       // either, even with Shift.
       if (!a.simulatedRightClick) return false;
       a.simulatedRightClick(k.shift, k.mod, k.alt);
       // The offer comes in addition to the right-click and after it; a missing offer still leaves
       // the key taken.
       if (k.shift && a.offerLicenceReset) a.offerLicenceReset();
       return true;
     },
     [](const Actions& a) { return static_cast<bool>(a.simulatedRightClick); }},
    {"Keypad \xE2\x88\x92", "Clear and reset the selection", KEY(k.key == Key::KeypadMinus), &Actions::clearSelectionAndReset,
     [](const Actions& a, const KeyPress&) { return a.hasSelection && a.hasSelection() && run(a.clearSelectionAndReset); }},
    {"0\xE2\x80\x93" "5", "set level on the selection's water cells, top-row & numpad",
     KEY(k.key == Key::Digit && !k.mod && !k.alt), nullptr,
     [](const Actions& a, const KeyPress& k) {
       // The row matches all digits, so 6 to 9 end here as not taken and no later row sees them.
       if (k.digit < 0 || k.digit > 5) return false;
       // Without a selection the digit is reported as not taken, so the caller can tell that
       // nothing was set.
       if (!a.hasSelection || !a.hasSelection() || !a.applyValueToSelection) return false;
       a.applyValueToSelection(k.digit);
       return true;
     },
     [](const Actions& a) { return static_cast<bool>(a.applyValueToSelection); }},
    {"Space", "Play/Pause (when not typing)", KEY(k.key == Key::Space && bare(k)), &Actions::togglePlay},
    {"P", "Preview (2-second)", KEY(isLetter(k, 'P') && bare(k)), &Actions::preview},
    {"M", "drop a marker at the current time", KEY(isLetter(k, 'M') && bare(k)), &Actions::addMarker},
    {"Shift + \xE2\x86\x91", "Collapse Modules 1\xE2\x80\x93" "7 (not while playing)", KEY(k.key == Key::Up && shiftOnly(k)),
     &Actions::collapseModules,
     [](const Actions& a, const KeyPress&) { return !(a.isPlaying && a.isPlaying()) && run(a.collapseModules); }},
    {"Shift + \xE2\x86\x93", "Expand Modules 1\xE2\x80\x93" "7 (not while playing)", KEY(k.key == Key::Down && shiftOnly(k)),
     &Actions::expandModules,
     [](const Actions& a, const KeyPress&) { return !(a.isPlaying && a.isPlaying()) && run(a.expandModules); }},
    {"Shift + \xE2\x86\x90", "Seek to the previous edited column", KEY(k.key == Key::Left && shiftOnly(k)),
     &Actions::previousEditedColumn},
    {"\xE2\x86\x92", "nudge seek forward by 0.1s", KEY(k.key == Key::Right && !k.mod && !k.alt), &Actions::nudgeRight},
    {"\xE2\x86\x90", "nudge seek back by 0.1s", KEY(k.key == Key::Left && bare(k)), &Actions::nudgeLeft},
    {"B", "Open beat detection dialog (choose method, sensitivity, frequency band)", KEY(isLetter(k, 'B') && bare(k)),
     &Actions::beatDetection},
    {"Shift + B", "Toggle visibility of orange beat markers", KEY(isLetter(k, 'B') && shiftOnly(k)),
     &Actions::toggleBeatMarkers},
    {"S", "Save the selection as a named sequence", KEY(isLetter(k, 'S') && bare(k)), &Actions::saveSequence},
    {"C", "Color palette", KEY(isLetter(k, 'C') && bare(k)), &Actions::togglePalette},
    {"A", "Active Water palette", KEY(isLetter(k, 'A') && bare(k)), &Actions::toggleActiveWater},
    {"Q", "Audio sync adjustment", KEY(isLetter(k, 'Q') && bare(k)), &Actions::toggleAudioSync},
    {"Shift + Option", "Toggle eyedropper mode (click cell to pick color)", KEY(k.shift && k.alt),
     &Actions::toggleEyedropper},
    {"W, keypad *", "Open wave builder", KEY((isLetter(k, 'W') && bare(k)) || k.key == Key::Star),
     &Actions::waveAction},
};

#undef KEY

// Whether a row's feature is there.
bool present(const Row& row, const Actions& a) { return row.has ? row.has(a) : static_cast<bool>(a.*row.action); }

}  // namespace

bool KeyDispatcher::handle(const KeyPress& k) const {
  // Tested before typing, so Escape also works from a text field. It has no row in the table.
  if (k.key == Key::Escape) return run(actions_.escape);
  if (k.typing) return false;
  for (const Row& row : ROWS) {
    if (!row.matches(k)) continue;
    // The first matching row is final: when its action is empty or its act declines, the search
    // does not go on to later rows. Shift + Up during playback, for example, returns false here.
    return row.act ? row.act(actions_, k) : run(actions_.*row.action);
  }
  return false;
}

std::vector<ShortcutText> KeyDispatcher::shortcuts() const {
  std::vector<ShortcutText> list;
  // Escape is handled outside the table, so its entry is added by hand, ahead of the rows.
  if (actions_.escape) list.push_back({"Esc", "close menu + clear selection"});
  // Asks whether the feature exists, not whether the key would act now: the level digits are
  // listed even when nothing is selected.
  for (const Row& row : ROWS)
    if (present(row, actions_)) list.push_back({row.keys, row.description});
  return list;
}

}  // namespace tival
