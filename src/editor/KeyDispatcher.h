#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tival {

// One key press as the editor's shortcuts see it.
struct KeyPress {
  enum class Key {
    Other,
    Letter,  // `letter` holds 'A'..'Z'
    Digit,   // `digit` holds 0..9 (main row, by key position, or keypad)
    Escape,
    Space,
    Delete,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    KeypadMinus,
    Star,
  };
  Key key = Key::Other;
  char letter = 0;
  int digit = -1;
  bool shift = false;
  bool mod = false;   // Cmd on macOS, Ctrl elsewhere
  bool ctrl = false;  // the Ctrl key itself (the same as `mod` off macOS)
  bool alt = false;   // Option
  // The key was typed into a text-entry place (a text field, the note
  // dialog, a list); only Escape acts then.
  bool typing = false;
};

// A shortcut as the Keyboard Shortcuts dialog lists it: "Space" and
// "Play/Pause (when not typing)".
struct ShortcutText {
  std::string keys;
  std::string description;
  bool operator==(const ShortcutText&) const = default;
};

// The window's one keyboard shortcut table, tested in order; the first
// matching row acts. An action left empty means its feature is not there,
// and the key then does nothing. The same table lists the shortcuts for
// the Keyboard Shortcuts dialog, so the list is always what the keys do.
class KeyDispatcher {
 public:
  struct Actions {
    std::function<void()> escape;
    std::function<void()> gradient, fadeUp, fadeDown, fill;
    std::function<void()> toggleLoop;
    std::function<void()> playCollapsed;  // Shift+Space
    std::function<void()> save, refreshAtPlayhead, undoHistory, redo;
    std::function<void()> copy, cut, paste;
    // A right-click where the pointer is (with these modifiers).
    std::function<void(bool shift, bool mod, bool alt)> simulatedRightClick;
    std::function<void()> offerLicenceReset;
    std::function<bool()> hasSelection;
    std::function<void()> clearSelectionAndReset;
    std::function<void(int level)> applyValueToSelection;
    std::function<void()> togglePlay, preview, addMarker;
    std::function<bool()> isPlaying;
    std::function<void()> collapseModules, expandModules;
    std::function<void()> previousEditedColumn, nudgeRight, nudgeLeft;
    std::function<void()> beatDetection, toggleBeatMarkers, saveSequence;
    std::function<void()> togglePalette, toggleActiveWater, toggleAudioSync;
    std::function<void()> toggleEyedropper;
    std::function<void()> waveAction;
  };

  void setActions(Actions actions) { actions_ = std::move(actions); }
  // Whether the key was taken by a shortcut.
  bool handle(const KeyPress& k) const;
  // The shortcuts whose action is there, in the table's order.
  std::vector<ShortcutText> shortcuts() const;

 private:
  Actions actions_;
};

}  // namespace tival
