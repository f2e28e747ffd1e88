/*
 * Connects the control panel's buttons to a set of optional callbacks. The constructor keeps the
 * hooks, builds four hover dropdowns from them, then wires the mode switch and the plain buttons
 * directly. The toolbar stores no rate, view or mode: a click calls the hook and then redraws the
 * marks, so the look is the only trace of the choice here.
 */
#include "app/view/EditorToolbar.h"

#include <QIcon>
#include <QPushButton>
#include <QToolButton>

#include "app/view/ControlPanel.h"
#include "app/view/HoverDropdown.h"

namespace tival {

EditorToolbar::EditorToolbar(ControlPanel& panel, QWidget* window, Scheduler& scheduler, Hooks hooks)
    : QObject(window), panel_(panel), hooks_(std::move(hooks)) {
  // An empty std::function tests false, so its entry is skipped. The translated text is also the
  // key under which the item can be found again.
  auto add = [](HoverDropdown* d, const char* text, const std::function<void()>& f) {
    if (f) d->addItem(QObject::tr(text), f);
  };

  wave_ = new HoverDropdown(panel_.button("wave"), window, scheduler);
  add(wave_, "Wave Builder", hooks_.waveBuilder);
  add(wave_, "Custom Wave", hooks_.customWave);

  editing_ = new HoverDropdown(panel_.button("editing"), window, scheduler);
  add(editing_, "Copy", hooks_.copy);
  add(editing_, "Copy Range", hooks_.copyRange);
  add(editing_, "Cut", hooks_.cut);
  add(editing_, "Paste", hooks_.paste);
  add(editing_, "Paste Range", hooks_.pasteRange);
  add(editing_, "Export Range", hooks_.exportRange);
  add(editing_, "Import Range", hooks_.importRange);
  add(editing_, "Undo", hooks_.undo);
  add(editing_, "Redo", hooks_.redo);

  audio_ = new HoverDropdown(panel_.button("audio"), window, scheduler);
  if (hooks_.setPlaybackRate) {
    struct Rate {
      const char* text;
      double rate;
    };
    // Choosing "25% Slower" passes 0.75 to the hook, then walks all three entries so that its own
    // gets the mark and the other two lose theirs. The inner list must name the same texts as this
    // one.
    for (const Rate& r : {Rate{"Normal", 1.0}, Rate{"25% Slower", 0.75}, Rate{"50% Slower", 0.5}}) {
      const QString text = tr(r.text);
      const double rate = r.rate;
      audio_->addItem(text, [this, text, rate] {
        hooks_.setPlaybackRate(rate);
        for (const char* t : {"Normal", "25% Slower", "50% Slower"}) {
          QPushButton* item = audio_->item(tr(t));
          audio_->setMarked(item, tr(t) == text);
        }
      });
    }
    // Marks the entry without calling the hook, which takes the rate to be 1.0 at this point.
    audio_->setMarked(audio_->item(tr("Normal")), true);
    audio_->addSeparator();
  }
  add(audio_, "Beat Detection", hooks_.beatDetection);
  if (hooks_.clickOnMarkers && hooks_.setClickOnMarkers) {
    audio_->addItem(tr("Click on markers"), [this] {
      hooks_.setClickOnMarkers(!hooks_.clickOnMarkers());
      // Asks the hook again instead of assuming the switch worked, so the mark follows the real
      // setting.
      audio_->setMarked(audio_->item(tr("Click on markers")), hooks_.clickOnMarkers());
    });
    audio_->setMarked(audio_->item(tr("Click on markers")), hooks_.clickOnMarkers());
  }
  add(audio_, "Audio Sync", hooks_.audioSync);

  playback_ = new HoverDropdown(panel_.button("playback"), window, scheduler);
  if (hooks_.setPlaybackViewMode) {
    struct Mode {
      const char* text;
      const char* mode;
    };
    const Mode modes[] = {{"Show All", "show-all"}, {"Collapse All", "collapse-all"},
                          {"Just Water", "just-water"}, {"Just Lights", "just-lights"}};
    for (const Mode& m : modes) {
      const QString text = tr(m.text);
      // Copied into a string because the callback keeps it after the loop has ended.
      const std::string mode = m.mode;
      playback_->addItem(text, [this, text, mode] {
        hooks_.setPlaybackViewMode(mode);
        for (const char* t : {"Show All", "Collapse All", "Just Water", "Just Lights"})
          playback_->setHighlighted(playback_->item(tr(t)), tr(t) == text);
      });
    }
    playback_->setHighlighted(playback_->item(tr("Show All")), true);
  }

  // Without both hooks the button stays disabled, as ControlPanel made it.
  if (QToolButton* mode = panel_.button("mode"); mode && hooks_.markerMode && hooks_.setMarkerMode) {
    mode->setEnabled(true);
    connect(mode, &QToolButton::clicked, this, [this] {
      hooks_.setMarkerMode(!hooks_.markerMode());
      refreshMode();
    });
    refreshMode();
  }
  auto wire = [this](const char* name, const std::function<void()>& f) {
    QToolButton* b = panel_.button(name);
    if (!b || !f) return;
    b->setEnabled(true);
    connect(b, &QToolButton::clicked, this, [f] { f(); });
  };
  wire("palette", hooks_.togglePalette);
  wire("active", hooks_.toggleActiveWater);
  wire("sequences", hooks_.sequences);
}

// Reads the mode from the hook at each call, so it has to be called again after the mode changes
// by another route.
void EditorToolbar::refreshMode() {
  QToolButton* mode = panel_.button("mode");
  if (!mode || !hooks_.markerMode) return;
  const bool marker = hooks_.markerMode();
  mode->setIcon(QIcon(marker ? ":/images/marker.png" : ":/images/mode.png"));
  mode->setToolTip(marker ? tr("Switch to Edit Mode") : tr("Switch to Marker Mode"));
}

}  // namespace tival
