/*
 * Builds the training window and moves lessons between the tile strip, the stored progress and a
 * video player. The constructor lays out the title, video area and tiles, makes a built-in player
 * only when no load function was handed in, and then loads the current lesson without playing it.
 * Later a tile click goes through clickTile, which either marks the lesson watched or makes it
 * current and calls loadLesson, and then restyles the tiles. Loading and pausing go through the
 * functions in player_, so a handed-in player and the built-in one follow the same path.
 */
#include "menus/view/TrainingWindow.h"

#include <QApplication>
#include <QAudioOutput>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "ports/SettingsStore.h"
#include "util/Log.h"

namespace tival {

// The window's own video player, made only when no player was handed in.
struct TrainingWindow::OwnPlayer {
  QMediaPlayer player;
  QAudioOutput audio;
  // Stays at -1 while no jump is pending: each load sets it and the status handler clears it after
  // seeking, so one load causes at most one jump.
  qint64 startAtMs = -1;  // a position to go to once the video is loaded
};

TrainingWindow::TrainingWindow(QWidget* window, SettingsStore& settings, Player player)
    : InfoOverlay(window, "trainingWindow", "Training", 1100),
      settings_(settings),
      player_(std::move(player)),
      progress_(settings) {
  lessonTitle_ = new QLabel("Welcome", panel());
  lessonTitle_->setObjectName("lessonTitle");
  lessonTitle_->setStyleSheet("font-size:16px;font-weight:bold;");
  body()->addWidget(lessonTitle_);
  video_ = new QWidget(panel());
  video_->setMinimumSize(1040, 585);
  video_->setStyleSheet("background:black;");
  auto* videoLayout = new QVBoxLayout(video_);
  videoLayout->setContentsMargins(0, 0, 0, 0);
  notice_ = new QLabel(video_);
  notice_->setObjectName("trainingNotice");
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  notice_->hide();
  videoLayout->addWidget(notice_);
  body()->addWidget(video_);

  auto* stripRow = new QHBoxLayout();
  left_ = new QPushButton(QString::fromUtf8("\xE2\x97\x80"), panel());
  right_ = new QPushButton(QString::fromUtf8("\xE2\x96\xB6"), panel());
  left_->setObjectName("lessonsLeft");
  right_->setObjectName("lessonsRight");
  strip_ = new QScrollArea(panel());
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setFixedHeight(84);
  auto* tiles = new QWidget();
  auto* tilesLayout = new QHBoxLayout(tiles);
  tilesLayout->setContentsMargins(0, 0, 0, 0);
  const auto& lessons = trainingLessons();
  for (std::size_t i = 0; i < lessons.size(); ++i) {
    // Tile i belongs to lesson i of the table, while the label counts from 1: i = 0 reads "Lesson
    // 1" but is named "lessonTile0".
    auto* t = new QPushButton(QString("Lesson %1\n%2").arg(i + 1).arg(QString::fromUtf8(lessons[i].title)), tiles);
    t->setObjectName(QString("lessonTile%1").arg(i));
    t->setFixedSize(200, 72);
    connect(t, &QPushButton::clicked, this, [this, i] {
      // The clicked signal carries no key state, so it is read here. Qt reports Cmd as
      // ControlModifier and Ctrl as MetaModifier on macOS, hence the test for both.
      const bool modifier = QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier);
      clickTile(static_cast<int>(i), modifier);
    });
    tilesLayout->addWidget(t);
    tiles_.push_back(t);
  }
  // The scroll area takes ownership of the parentless tiles widget. It is handed over once its
  // layout is filled, so its size covers all the tiles.
  strip_->setWidget(tiles);
  stripRow->addWidget(left_);
  stripRow->addWidget(strip_, 1);
  stripRow->addWidget(right_);
  body()->addLayout(stripRow);
  QScrollBar* bar = strip_->horizontalScrollBar();
  auto scrollBy = [this, bar](int px) {
    // The scroll bar limits the value to its range, so a click near an end moves by less than the
    // full step.
    bar->setValue(bar->value() + px);
    QTimer::singleShot(300, this, [this] { updateArrows(); });
  };
  connect(left_, &QPushButton::clicked, this, [scrollBy] { scrollBy(-ARROW_SCROLL_PX); });
  connect(right_, &QPushButton::clicked, this, [scrollBy] { scrollBy(ARROW_SCROLL_PX); });
  connect(bar, &QScrollBar::valueChanged, this, [this] { updateArrows(); });
  // The range is not final until the strip has been laid out, so the arrows must follow it as well
  // as the position.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { updateArrows(); });

  // Only load decides this. A Player with just openPage still gets the built-in player, and a
  // pause given without load is replaced by the built-in one.
  if (!player_.load) {
    // Qt's GStreamer back end fails hard when making a player without its
    // decoders installed; a system without them gets the notice instead.
    if (!QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty()) {
      buildOwnPlayer();
    } else {
      // player_.load stays empty on this path, so loadLesson changes the title only and the notice
      // remains visible.
      Log::error("Training videos: no video decoders are installed");
      notice_->setText(QString::fromUtf8("\xF0\x9F\x8E\xAC This computer cannot play the lesson videos: its video "
                                         "decoders (GStreamer plug-ins) are not installed."));
      notice_->show();
    }
  }
  refreshTiles();
  updateArrows();
  // The current lesson is loaded, not played.
  loadLesson(progress_.current(), false);
}

// Defaulted here, where OwnPlayer is a complete type, because unique_ptr needs the full type to
// delete it.
TrainingWindow::~TrainingWindow() = default;

// Fills player_.load and player_.pause with functions that hold a raw pointer to own_. That
// pointer stays valid because own_ is set once and kept until the window is destroyed.
void TrainingWindow::buildOwnPlayer() {
  own_ = std::make_unique<OwnPlayer>();
  auto* view = new QVideoWidget(video_);
  video_->layout()->addWidget(view);
  own_->player.setVideoOutput(view);
  own_->player.setAudioOutput(&own_->audio);
  OwnPlayer* own = own_.get();
  // setSource returns before the media is loaded, so the jump waits for the LoadedMedia status.
  connect(&own->player, &QMediaPlayer::mediaStatusChanged, this, [own](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia && own->startAtMs >= 0) {
      own->player.setPosition(own->startAtMs);
      own->startAtMs = -1;
    }
  });
  connect(&own->player, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& text) { videoFailed(text.toStdString()); });
  player_.load = [this, own](const std::string& address, bool play) {
    notice_->hide();
    // Set before setSource, so that a status change during that call already finds the position.
    own->startAtMs = START_OFFSET_MS;
    own->player.setSource(QUrl(QString::fromStdString(address)));
    if (play) own->player.play();
  };
  player_.pause = [own] { own->player.pause(); };
}

// The reason goes to the log only; the user sees a general text, which the built-in player hides
// again at its next load.
void TrainingWindow::videoFailed(const std::string& reason) {
  Log::error("Training video could not be loaded: " + reason);
  notice_->setText(QString::fromUtf8("\xF0\x9F\x93\xA1 The lesson video could not be loaded. The training videos need "
                                     "an internet connection."));
  notice_->show();
}

// An index outside the table throws from at(). A lesson without a video leaves title and player as
// they were. The host is read on every load, so a changed setting applies from the next lesson on.
void TrainingWindow::loadLesson(int lesson, bool play) {
  const Lesson& l = trainingLessons().at(static_cast<std::size_t>(lesson));
  if (!l.videoFile) return;
  lessonTitle_->setText(QString::fromUtf8(l.title));
  const std::string host = settings_.get(TRAINING_VIDEO_HOST_KEY).value_or(DEFAULT_TRAINING_VIDEO_HOST);
  if (player_.load) player_.load(lessonVideoAddress(host, l.videoFile), play);
}

void TrainingWindow::clickTile(int lesson, bool withModifier) {
  const auto& lessons = trainingLessons();
  if (lesson < 0 || lesson >= static_cast<int>(lessons.size())) return;
  // An entry without a video opens the downloads page, with or without the modifier, and returns
  // before progress is touched, so a click never makes it current or watched.
  if (!lessons[static_cast<std::size_t>(lesson)].videoFile) {
    const std::string page = settings_.get(DOWNLOADS_PAGE_KEY).value_or(DEFAULT_DOWNLOADS_PAGE);
    if (player_.openPage) player_.openPage(page);
    else QDesktopServices::openUrl(QUrl(QString::fromStdString(page)));
    return;
  }
  if (withModifier) {
    // Marking leaves the player and the current lesson's video alone.
    progress_.markWatched(lesson);
  } else {
    progress_.setCurrent(lesson);
    loadLesson(lesson, true);
  }
  refreshTiles();
}

void TrainingWindow::refreshTiles() {
  const int last = static_cast<int>(tiles_.size()) - 1;
  for (int i = 0; i <= last; ++i) {
    QString look = "QPushButton{color:white;border-radius:6px;text-align:left;padding:6px;";
    // The first match wins: last tile, then current, then watched. A watched lesson that is also
    // current looks current, and its "watched" property still tells. The last tile is known here
    // by position but in clickTile by its lack of a video, so that entry has to stay last.
    if (i == last) look += "background:#1d4ed8;border:1px solid #3b82f6;}";
    else if (i == progress_.current()) look += "background:#0f766e;border:2px solid #5eead4;}";
    else if (progress_.isWatched(i)) look += "background:#1e293b;color:#94a3b8;border:2px solid #22c55e;}";
    else look += "background:#334155;border:1px solid #475569;}";
    tiles_[static_cast<std::size_t>(i)]->setStyleSheet(look);
    tiles_[static_cast<std::size_t>(i)]->setProperty("watched", progress_.isWatched(i));
  }
}

void TrainingWindow::updateArrows() {
  const QScrollBar* bar = strip_->horizontalScrollBar();
  // When all tiles fit, minimum and maximum are equal and both arrows are disabled.
  left_->setEnabled(bar->value() > bar->minimum());
  right_->setEnabled(bar->value() < bar->maximum());
}

void TrainingWindow::dismissed() {
  // pause is empty when no decoders were found, or when the caller gave load alone.
  if (player_.pause) player_.pause();
}

}  // namespace tival
