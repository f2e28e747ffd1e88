#pragma once
#include <QRect>
#include <optional>
#include <string>

#include "editor/LyricsHelper.h"
#include "ports/Scheduler.h"
#include "widgets/FloatingPanel.h"

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace tival {

class SettingsStore;

namespace lyrics_detail {
class ChipArea;
}

// "🎤 Lyrics Helper": a floating panel into which the designer pastes song
// text; its words become chips to click, and the selected words are placed
// as a note by the notes row. Hidden at start-up; every showing puts it at
// 580 × 680 in the main window and focuses the text box 100 ms later. A
// dragged window stays inside the main window and its place is stored; the
// stored place is applied 50 ms after construction, until the first showing.
class LyricsHelperWindow : public FloatingPanel {
  Q_OBJECT
 public:
  static constexpr int SHOW_X = 580;
  static constexpr int SHOW_Y = 680;
  static constexpr int MAX_HEIGHT = 350;
  static constexpr double FOCUS_DELAY_MS = 100;
  static constexpr double RESTORE_DELAY_MS = 50;

  LyricsHelperWindow(QWidget* mainWindow, SettingsStore& settings, Scheduler& scheduler);
  ~LyricsHelperWindow() override;

  // Shows the window (at 580 × 680, kept inside the main window) or hides it.
  // The close button does the same. Chips and their states stay.
  void toggleLyricsPalette();
  bool hasSelectedLyrics() const { return model_.hasSelectedLyrics(); }
  std::string getSelectedLyricsText() const { return model_.getSelectedLyricsText(); }
  // The note text for the notes row ("🎤 " + the selected words), or none
  // without a selection; the placed chips turn grey.
  std::optional<std::string> placeSelectedLyrics();

  LyricsHelper& model() { return model_; }
  // Draws the model again after a change made from outside (its text or
  // chip states).
  void syncFromModel();

  QPlainTextEdit* textBox() const { return textBox_; }
  QWidget* chipArea() const;
  // Where chip `index` is drawn, in chip-area coordinates (empty when there
  // is no such chip).
  QRect chipRect(std::size_t index) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void onTextEdited();
  void rebuild();
  void applyWidth();

  SettingsStore& settings_;
  Scheduler& scheduler_;
  LyricsHelper model_;
  QLabel* prompt_ = nullptr;
  QPlainTextEdit* textBox_ = nullptr;
  QLabel* hint_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  lyrics_detail::ChipArea* chips_ = nullptr;
  Scheduler::TimerId focusTimer_ = 0;
  Scheduler::TimerId restoreTimer_ = 0;
  bool shownOnce_ = false;
  bool rebuilding_ = false;  // the text box may lose the focus during a rebuild
};

}  // namespace tival
