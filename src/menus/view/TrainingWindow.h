#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menus/Training.h"
#include "widgets/InfoOverlay.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tival {

class SettingsStore;

// The training window: the current lesson's title over a large video
// player, and under it the strip of lesson tiles with its arrows. A click
// on a tile loads and plays that lesson from 2 s in; Ctrl/Cmd+click marks
// it watched instead; the last tile opens the downloads page in the system
// browser. "×" or the backdrop closes the window and pauses the video.
// Without a network the player stays empty and the window says so.
class TrainingWindow : public InfoOverlay {
  Q_OBJECT
 public:
  static constexpr int ARROW_SCROLL_PX = 220;
  static constexpr qint64 START_OFFSET_MS = 2000;

  // What the window does outside itself; left empty, the window plays the
  // videos itself and opens pages in the system browser.
  struct Player {
    std::function<void(const std::string& address, bool play)> load;
    std::function<void()> pause;
    std::function<void(const std::string& address)> openPage;
  };

  static TrainingWindow* open(QWidget* window, SettingsStore& settings, Player player = {}) {
    return showOver<TrainingWindow>(window, settings, std::move(player));
  }
  TrainingWindow(QWidget* window, SettingsStore& settings, Player player);
  ~TrainingWindow() override;

  QLabel* lessonTitle() const { return lessonTitle_; }
  QPushButton* tile(int lesson) const { return tiles_.at(static_cast<std::size_t>(lesson)); }
  QPushButton* leftArrow() const { return left_; }
  QPushButton* rightArrow() const { return right_; }
  QLabel* notice() const { return notice_; }
  const TrainingProgress& progress() const { return progress_; }
  // A click on a tile, with Ctrl/Cmd held or not.
  void clickTile(int lesson, bool withModifier);
  // The player could not load the video (no network, a missing file).
  void videoFailed(const std::string& reason);

 protected:
  void dismissed() override;

 private:
  void loadLesson(int lesson, bool play);
  void refreshTiles();
  void updateArrows();
  void buildOwnPlayer();

  SettingsStore& settings_;
  Player player_;
  TrainingProgress progress_;
  QLabel* lessonTitle_ = nullptr;
  QLabel* notice_ = nullptr;
  QWidget* video_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QPushButton* left_ = nullptr;
  QPushButton* right_ = nullptr;
  std::vector<QPushButton*> tiles_;
  struct OwnPlayer;
  std::unique_ptr<OwnPlayer> own_;
};

}  // namespace tival
