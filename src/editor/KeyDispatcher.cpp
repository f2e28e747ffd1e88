#include "editor/KeyDispatcher.h"

namespace tival {
namespace {

bool run(const std::function<void()>& f) {
  if (!f) return false;
  f();
  return true;
}

}  // namespace

bool KeyDispatcher::handle(const KeyPress& k) const {
  using Key = KeyPress::Key;
  const Actions& a = actions_;
  if (k.key == Key::Escape) return run(a.escape);
  if (k.typing) return false;
  const bool letter = k.key == Key::Letter;
  const bool bare = !k.shift && !k.mod && !k.ctrl && !k.alt;
  const bool shiftOnly = k.shift && !k.mod && !k.ctrl && !k.alt;
  const bool modOnly = k.mod && !k.shift && !k.alt;
  auto is = [&](char c) { return letter && k.letter == c; };

  // Colour operations take any modifiers.
  if (is('G')) return run(a.gradient);
  if (is('U')) return run(a.fadeUp);
  if (is('D')) return run(a.fadeDown);
  if (is('F')) return run(a.fill);
  if (is('L') && !k.mod && !k.ctrl && !k.alt) return run(a.toggleLoop);
  if (k.key == Key::Space && shiftOnly) return run(a.playCollapsed);
  if (modOnly && is('S')) return run(a.save);
  if (modOnly && is('R')) return run(a.refreshAtPlayhead);
  if (modOnly && is('Z')) return run(a.undoHistory);
  const bool modShift = k.mod && k.shift && !k.alt;
  if ((modShift && is('Z')) || (modOnly && is('Y'))) return run(a.redo);
  if (modOnly && is('C')) return run(a.copy);
  if (modOnly && is('X')) return run(a.cut);
  if (modOnly && is('V')) return run(a.paste);
  if (k.key == Key::Delete || k.key == Key::Backspace) {
    if (!a.simulatedRightClick) return false;
    a.simulatedRightClick(k.shift, k.mod, k.alt);
    if (k.shift && a.offerLicenceReset) a.offerLicenceReset();
    return true;
  }
  if (k.key == Key::KeypadMinus) {
    if (a.hasSelection && a.hasSelection()) return run(a.clearSelectionAndReset);
    return false;
  }
  if (k.key == Key::Digit && !k.mod && !k.alt) {
    if (k.digit < 0 || k.digit > 5) return false;
    if (!a.hasSelection || !a.hasSelection() || !a.applyValueToSelection) return false;
    a.applyValueToSelection(k.digit);
    return true;
  }
  if (k.key == Key::Space && bare) return run(a.togglePlay);
  if (is('P') && bare) return run(a.preview);
  if (is('M') && bare) return run(a.addMarker);
  const bool playing = a.isPlaying && a.isPlaying();
  if (k.key == Key::Up && shiftOnly) return !playing && run(a.collapseModules);
  if (k.key == Key::Down && shiftOnly) return !playing && run(a.expandModules);
  if (k.key == Key::Left && shiftOnly) return run(a.previousEditedColumn);
  if (k.key == Key::Right && !k.mod && !k.alt) return run(a.nudgeRight);
  if (k.key == Key::Left && bare) return run(a.nudgeLeft);
  if (is('B') && bare) return run(a.beatDetection);
  if (is('B') && shiftOnly) return run(a.toggleBeatMarkers);
  if (is('S') && bare) return run(a.saveSequence);
  if (is('C') && bare) return run(a.togglePalette);
  if (is('A') && bare) return run(a.toggleActiveWater);
  if (is('Q') && bare) return run(a.toggleAudioSync);
  if (k.shift && k.alt) return run(a.toggleEyedropper);
  if ((is('W') && bare) || k.key == Key::Star) return run(a.waveAction);
  return false;
}

}  // namespace tival
