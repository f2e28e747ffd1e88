/*
 * Shows one audio track as a waveform with a time scale, lets the user mark a start and an end on
 * it while it plays, and writes that zone to a text file. openTrack() reads the file, gives the
 * bytes to the player and then to the decoder, and decoded() turns the samples into peaks and sets
 * isReady_. Until then playing, seeking, marking, resetting and saving do nothing. The two views
 * hold no track data: they read it from the window when they paint, and share its
 * pixels-per-second scale so that they line up.
 */
#include "editor/view/FireworksZoneWindow.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "audio/SongRules.h"
#include "colour/ColorLib.h"
#include "host/FileService.h"
#include "platform/QtFilePicker.h"
#include "platform/QtSongDecoding.h"
#include "platform/SongPlayer.h"
#include "ports/FilePicker.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

const QColor PAGE(0x0a, 0x0f, 0x1a);
const QColor WAVE_BACKGROUND(0x0b, 0x12, 0x23);
const QColor TIMELINE_BACKGROUND(0x0e, 0x15, 0x26);
const QColor EMPTY_TEXT(0x3a, 0x5a, 0x7a);
const QColor ZONE(0xe8, 0x6c, 0x2a);
const QColor ZONE_TINT(232, 108, 42, 33);  // alpha 0.13
const QColor PLAYHEAD(0xff, 0x44, 0x44);
const QColor TICK(0x91, 0x91, 0x91);
const QColor TICK_LABEL(0xe7, 0xee, 0xfc);

const FileKind AUDIO_KIND{"Audio", "mp3 wav m4a flac aac ogg", "Open Fireworks Audio File"};
const FileKind FOUNTAIN_KIND{"Fountain File", "fountain", "Save Fountain File"};

const char* BUTTON_STYLE =
    "QPushButton{background:#16213a;color:#e7eefc;border:1px solid #2a3a5c;border-radius:6px;padding:6px 12px;}"
    "QPushButton:hover{background:#1e2c4a;}"
    "QPushButton:disabled{color:#55627a;background:#111a2d;border-color:#1c2740;}";
const char* SAVE_STYLE =
    "QPushButton{background:#e86c2a;color:#ffffff;font-weight:bold;border:1px solid #ff8a4c;border-radius:6px;"
    "padding:6px 14px;}"
    "QPushButton:hover{background:#f07a3a;}"
    "QPushButton:disabled{color:#8a6a58;background:#3a2518;border-color:#4a3020;}";

QFont pixelFont(int px, bool bold = false) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setStyleSheet("color:#2a3a5c;");
  return line;
}

// The bars' colours: hsl(210°, 60 %, L %) for every lightness a bar can have.
const QColor& barColour(int lightnessPercent) {
  // Built once, on first use, because the waveform asks for a colour for each pixel column and
  // parsing a hex string every time would slow painting.
  static const std::array<QColor, 101> colours = [] {
    std::array<QColor, 101> out;
    for (int l = 0; l <= 100; ++l)
      out[static_cast<std::size_t>(l)] = QColor(QString::fromStdString(ColorLib::hslToHex(210, 60, l)));
    return out;
  }();
  // The clamp keeps the index inside the 101 entries: 104 gives entry 100 and -3 gives entry 0.
  return colours[static_cast<std::size_t>(std::clamp(lightnessPercent, 0, 100))];
}

// Returns HTML, so it only works in a label set to rich text, as hint_ is. The key name is
// inserted without escaping.
QString keyCap(const char* key) {
  return QStringLiteral("<span style=\"background-color:#1e2c4a;color:#e7eefc;font-family:monospace;\">"
                        "&nbsp;%1&nbsp;</span>")
      .arg(QString::fromUtf8(key));
}

}  // namespace

namespace fw_detail {

// The whole track across the view: zone tint, one bar per pixel, the zone's
// start and end lines with their labels, and the playhead.
class WaveformView : public QWidget {
 public:
  explicit WaveformView(FireworksZoneWindow& page) : QWidget(&page), page_(page) {
    setObjectName("fwWaveform");
    setCursor(Qt::CrossCursor);
    setMinimumHeight(120);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // WA_OpaquePaintEvent tells Qt not to clear the widget first, so this fill has to cover all of
    // it. The page colour stays visible outside the rounded corners.
    p.fillRect(rect(), PAGE);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(WAVE_BACKGROUND);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (!page_.hasTrack()) {
      p.setFont(pixelFont(14));
      p.setPen(EMPTY_TEXT);
      p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Open an FW- audio file to begin"));
      return;
    }
    const double pps = page_.pxPerSec();
    const double w = width();
    const double h = height();
    const FireworksZone& zone = page_.zone();

    if (zone.fwStart()) {
      const double from = *zone.fwStart() * pps;
      // With a start but no end yet, the tint runs to the right edge. For a 300 s track in 1500
      // pixels the scale is 5, so a start at 60 s tints from x = 300 to 1500.
      const double to = zone.fwEnd() ? *zone.fwEnd() * pps : w;
      p.fillRect(QRectF(from, 0, to - from, h), ZONE_TINT);
    }

    // Smoothing is off for the bars so that neighbouring one-pixel columns do not blend into each
    // other, and comes back on for the lines and labels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double mid = h / 2;
    const std::vector<float>& peaks = page_.peaks();
    // The index of a peak is its x position, which is why peaks_ must be rebuilt whenever the
    // width changes. Each bar extends equally above and below the middle.
    for (std::size_t x = 0; x < peaks.size(); ++x) {
      const FwBar bar = fwBar(peaks[x], h);
      p.fillRect(QRectF(static_cast<double>(x), mid - bar.halfHeightPx, 1, 2 * bar.halfHeightPx),
                 barColour(bar.lightnessPercent));
    }

    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = pixelFont(11, true);
    const QFontMetricsF metrics(labelFont);
    p.setFont(labelFont);
    auto zoneLine = [&](double x, const QString& label, double baseline, bool onLeft) {
      p.setPen(QPen(ZONE, 2));
      p.drawLine(QPointF(x, 0), QPointF(x, h));
      // Text is drawn from its left end, so a label on the left of its line is moved back by its
      // own width plus the gap of 4 pixels.
      const double textX = onLeft ? x - 4 - metrics.horizontalAdvance(label) : x + 4;
      p.drawText(QPointF(textX, baseline), label);
    };
    if (zone.fwStart()) {
      const double x = *zone.fwStart() * pps;
      zoneLine(x, QString::fromStdString("▶ " + fwTime(*zone.fwStart())), 14, fwStartLabelOnLeft(x, w));
    }
    if (zone.fwEnd()) {
      const double x = *zone.fwEnd() * pps;
      // The end label's baseline is 28 against 14 for the start label, so the two stay readable
      // when the lines are close together.
      zoneLine(x, QString::fromStdString(fwTime(*zone.fwEnd()) + " ◀"), 28, !fwEndLabelOnRight(x));
    }

    // The position is read from the player at paint time, so moving the playhead takes no more
    // than an update() of this view.
    const double playheadX = page_.player().getTime() * pps;
    p.setPen(QPen(PLAYHEAD, 1.5));
    p.drawLine(QPointF(playheadX, 0), QPointF(playheadX, h));
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) page_.seekToX(event->position().x());
  }

  void resizeEvent(QResizeEvent*) override { page_.viewResized(); }

 private:
  FireworksZoneWindow& page_;
};

// Minutes and seconds under the waveform, as wide as it.
class TimelineView : public QWidget {
 public:
  explicit TimelineView(FireworksZoneWindow& page) : QWidget(&page), page_(page) {
    setObjectName("fwTimeline");
    setFixedHeight(FireworksZoneWindow::TIMELINE_H);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), TIMELINE_BACKGROUND);
    if (!page_.hasTrack()) return;
    const double h = height();
    const QFont font = pixelFont(11);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    // The ticks use the same scale as the waveform, so a tick lies directly below the moment it
    // names.
    for (const FwTick& tick : fwTicks(page_.durationSec(), page_.pxPerSec())) {
      p.setPen(TICK);
      p.drawLine(QPointF(tick.x, h), QPointF(tick.x, h - tick.heightPx));
      if (!tick.label.empty()) {
        // Centred on its tick, but kept whole inside the view at either end.
        const QString label = QString::fromStdString(tick.label);
        const double labelW = metrics.horizontalAdvance(label);
        // In a view 1500 wide, a label 30 wide on a tick at 1495 would start at 1480 and is held
        // at 1470. The inner max keeps the upper bound from going below zero when the label is
        // wider than the view, since std::clamp needs ordered bounds.
        const double left = std::clamp(tick.x - labelW / 2, 0.0, std::max(0.0, width() - labelW));
        p.setPen(TICK_LABEL);
        p.drawText(QPointF(left, metrics.ascent()), label);
      }
    }
  }

 private:
  FireworksZoneWindow& page_;
};

}  // namespace fw_detail

FireworksZoneWindow* FireworksZoneWindow::current(QWidget* mainWindow) {
  return mainWindow ? mainWindow->findChild<FireworksZoneWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

FireworksZoneWindow* FireworksZoneWindow::open(QWidget* mainWindow, FileService& files, SettingsStore& settings,
                                               FilePicker* picker) {
  // One window per main window: a second call only brings the existing one forward, without using
  // the other arguments or running startUp().
  if (FireworksZoneWindow* existing = current(mainWindow)) {
    existing->show();
    existing->raise();
    existing->activateWindow();
    return existing;
  }
  auto* window = new FireworksZoneWindow(mainWindow, files, settings, picker);
  window->show();
  window->activateWindow();
  window->startUp();
  return window;
}

// A picker passed in is borrowed and must outlive this window; without one the window creates and
// owns its own. picker_ reads ownPicker_ while being initialised, so ownPicker_ has to be declared
// first in the class.
FireworksZoneWindow::FireworksZoneWindow(QWidget* mainWindow, FileService& files, SettingsStore& settings,
                                         FilePicker* picker)
    : QWidget(mainWindow, Qt::Window),
      files_(files),
      settings_(settings),
      ownPicker_(picker ? nullptr : std::make_unique<QtFilePicker>(this, files)),
      picker_(picker ? picker : ownPicker_.get()),
      player_(std::make_unique<SongPlayer>()),
      decoding_(std::make_unique<QtSongDecoding>(this)) {
  setObjectName("fireworksZoneWindow");
  setWindowTitle(QStringLiteral("Tival Fireworks Zone Editor"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#fireworksZoneWindow{background:#0a0f1a;}") + BUTTON_STYLE);
  setFocusPolicy(Qt::StrongFocus);
  resize(1500, 600);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(16, 12, 16, 10);
  page->setSpacing(8);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(8);
  open_ = addButton("📂 Open Audio", "fwOpen");
  bar->addWidget(open_);
  bar->addWidget(divider(this));
  play_ = addButton("▶ Play", "fwPlay");
  bar->addWidget(play_);
  time_ = new QLabel(QStringLiteral("0:00.0"), this);
  time_->setObjectName("fwTime");
  time_->setFont(pixelFont(20, true));
  time_->setStyleSheet("color:#7fbbff;");
  // Room for two-digit minutes is reserved from the start, so the toolbar does not shift when the
  // time goes from 9:59.9 to 10:00.0.
  time_->setMinimumWidth(QFontMetrics(time_->font()).horizontalAdvance("00:00.0") + 4);
  bar->addWidget(time_);
  bar->addWidget(divider(this));
  markStart_ = addButton("[ Mark START", "fwMarkStart");
  markEnd_ = addButton("Mark END ]", "fwMarkEnd");
  reset_ = addButton("✕ Reset Zone", "fwReset");
  bar->addWidget(markStart_);
  bar->addWidget(markEnd_);
  bar->addWidget(reset_);
  bar->addWidget(divider(this));
  zoneText_ = new QLabel(this);
  zoneText_->setObjectName("fwZone");
  zoneText_->setStyleSheet("color:#e86c2a;font-weight:bold;");
  zoneText_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);  // the status gives way, not the zone
  bar->addWidget(zoneText_);
  bar->addWidget(divider(this));
  save_ = addButton("💾 Save .fountain", "fwSave");
  save_->setStyleSheet(SAVE_STYLE);
  bar->addWidget(save_);
  status_ = new QLabel(QStringLiteral("Open an FW- audio file to begin."), this);
  status_->setObjectName("fwStatus");
  status_->setStyleSheet("color:#b8c7e0;");
  status_->setMinimumWidth(0);
  // With this policy a long message is cut off instead of pushing the toolbar, and with it the
  // window, wider.
  status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(status_, 1);
  back_ = addButton("← Back to Editor", "fwBack");
  bar->addWidget(back_);
  page->addLayout(bar);

  waveform_ = new fw_detail::WaveformView(*this);
  timeline_ = new fw_detail::TimelineView(*this);
  // The timeline sits right under the waveform, exactly as wide.
  auto* views = new QVBoxLayout;
  views->setSpacing(0);
  views->addWidget(waveform_, 1);
  views->addWidget(timeline_);
  page->addLayout(views, 1);

  hint_ = new QLabel(this);
  hint_->setObjectName("fwHint");
  hint_->setTextFormat(Qt::RichText);
  hint_->setStyleSheet("color:#8fa3c4;");
  hint_->setText(QStringLiteral("<b style=\"color:#e86c2a;\">Fireworks Zone Editor</b>"
                                "&nbsp;&nbsp;|&nbsp;&nbsp;%1 marks the START of the fireworks, %1 again marks the END"
                                "&nbsp;&nbsp;|&nbsp;&nbsp;%2 plays and pauses"
                                "&nbsp;&nbsp;|&nbsp;&nbsp;Click the waveform to seek")
                     .arg(keyCap("F"), keyCap("Space")));
  page->addWidget(hint_);

  connect(open_, &QPushButton::clicked, this, &FireworksZoneWindow::openAudioDialog);
  connect(play_, &QPushButton::clicked, this, &FireworksZoneWindow::togglePlay);
  // Both buttons call the same method as the F key. Which end gets set is decided by zone_, not by
  // the button clicked.
  connect(markStart_, &QPushButton::clicked, this, &FireworksZoneWindow::markZone);
  connect(markEnd_, &QPushButton::clicked, this, &FireworksZoneWindow::markZone);
  connect(reset_, &QPushButton::clicked, this, &FireworksZoneWindow::resetZone);
  connect(save_, &QPushButton::clicked, this, &FireworksZoneWindow::saveZone);
  connect(back_, &QPushButton::clicked, this, [this] {
    // Taken before close(), which hands this window over for deletion.
    QWidget* editor = parentWidget();
    close();
    if (editor) editor->activateWindow();
  });

  positionTimer_.setInterval(POSITION_REFRESH_MS);
  connect(&positionTimer_, &QTimer::timeout, this, &FireworksZoneWindow::refreshPosition);
  // A track that plays to its end does not pass through togglePlay(), so the timer and the
  // button's text are brought up to date here.
  player_->setOnEnded([this] {
    positionTimer_.stop();
    refreshPlayButton();
    refreshPosition();
  });

  setTrackControlsEnabled(false);
  refreshZoneControls();
}

// The timer's handler reads player_, so the ticks are ended before any member is destroyed.
FireworksZoneWindow::~FireworksZoneWindow() { positionTimer_.stop(); }

QPushButton* FireworksZoneWindow::addButton(const QString& text, const char* objectName) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(objectName);
  // Keys belong to the window: Space must not press the last clicked button.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QWidget* FireworksZoneWindow::waveformView() const { return waveform_; }
QWidget* FireworksZoneWindow::timelineView() const { return timeline_; }

// 1500 pixels for 300 s give 5 pixels per second. An unknown length gives 0 rather than a division
// by zero, and times then all map to x = 0.
double FireworksZoneWindow::pxPerSec() const {
  return durationSec_ > 0 ? static_cast<double>(waveform_->width()) / durationSec_ : 0.0;
}

void FireworksZoneWindow::startUp() {
  // The views take their size before a pending track is drawn into them.
  if (layout()) layout()->activate();
  setFocus();
  const std::optional<std::string> pending = settings_.get(FW_PENDING_PATH_KEY);
  if (!pending) return;
  // Removed before the track is opened, so a path that fails to load is not tried again the next
  // time the window starts.
  settings_.remove(FW_PENDING_PATH_KEY);
  if (!pending->empty()) openTrack(*pending);
}

void FireworksZoneWindow::setStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
  status_->setToolTip(status_->text());  // the whole text when the toolbar cuts it
}

// Save and reset are left out because they also depend on the zone; refreshZoneControls() sets
// those two.
void FireworksZoneWindow::setTrackControlsEnabled(bool enabled) {
  for (QPushButton* b : {play_, markStart_, markEnd_}) b->setEnabled(enabled);
}

// To be called after every change to zone_ or isReady_: the texts, the save and reset buttons and
// the drawn zone are all derived from them.
void FireworksZoneWindow::refreshZoneControls() {
  zoneText_->setText(QString::fromStdString(zone_.zoneText()));
  markStart_->setText(QString::fromStdString(zone_.startButtonText()));
  markEnd_->setText(QString::fromStdString(zone_.endButtonText()));
  save_->setEnabled(isReady_ && zone_.canSave());
  reset_->setEnabled(isReady_ && zone_.canReset());
  waveform_->update();
}

void FireworksZoneWindow::refreshPlayButton() {
  // Asks the player rather than keeping a flag, so the text stays right even when play() did not
  // start anything.
  play_->setText(player_->isPlaying() ? QStringLiteral("⏸ Pause") : QStringLiteral("▶ Play"));
}

void FireworksZoneWindow::refreshPosition() {
  time_->setText(QString::fromStdString(fwTime(player_->getTime())));
  waveform_->update();
}

void FireworksZoneWindow::openAudioDialog() {
  picker_->openFile(AUDIO_KIND, [this](std::optional<std::string> path) {
    if (path) openTrack(*path);
  });
}

void FireworksZoneWindow::openTrack(const std::string& path) {
  setStatus("Reading file…");
  FileResult<std::vector<std::uint8_t>> read = files_.readBytes(path, MAX_SONG_FILE_BYTES);
  // Nothing of the current track has been touched yet, so after a failed read it stays open and
  // usable.
  if (!read.ok()) {
    setStatus("⚠ Could not read file: " + read.error);
    return;
  }
  // The player and the decoder share this one buffer, which avoids a second copy of the whole
  // file. It is const so that neither can change it under the other.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read.value));
  const std::string name = fileNameOfPath(path);

  setStatus("Loading audio…");
  setTrackControlsEnabled(false);
  const std::string error = player_->load(bytes, isFireworksSong(name));
  if (!error.empty()) {
    // The player keeps the track it had, and the page stays with it.
    setStatus("⚠ Decode error: " + error);
    setTrackControlsEnabled(isReady_);
    return;
  }
  // Marks decodes still running for an earlier track as outdated: if A started as 1 and B is now
  // 2, A's result arrives with 1 and is dropped. The number rises only after a successful load, so
  // a failed one leaves the earlier track's decode valid.
  const std::uint64_t loadId = ++loadId_;
  positionTimer_.stop();
  isReady_ = false;
  audioPath_ = path;
  fileName_ = name;
  zone_.clear();
  refreshZoneControls();
  refreshPlayButton();

  // The streaming player reads the length from the file as it opens it; a
  // file that does not tell takes the decoded length below.
  setStatus("Scanning audio duration…");
  const double playerDuration = player_->getDuration();
  // NaN, infinity and negative lengths all become 0, which pxPerSec() and decoded() treat as
  // unknown.
  durationSec_ = std::isfinite(playerDuration) && playerDuration > 0 ? playerDuration : 0;
  player_->setTime(0);
  // The old samples go too, not just the peaks, because a resize during decoding rebuilds the
  // peaks from decoded_ and would bring the previous waveform back.
  decoded_ = SampleBuffer{};
  peaks_.clear();
  refreshPosition();

  setStatus("Decoding audio for waveform — please wait…");
  // Decodes up to decodeLimitSec_ and ignores progress. The load number is captured by value, so
  // decoded() can compare it with the one current when the result arrives.
  decoding_->decodeFirst(
      std::move(bytes), decodeLimitSec_, [](double) {},
      [this, loadId](std::optional<SampleBuffer> samples, std::string error) {
        decoded(loadId, std::move(samples), error);
      });
}

void FireworksZoneWindow::decoded(std::uint64_t loadId, std::optional<SampleBuffer> samples,
                                  const std::string& error) {
  if (loadId != loadId_) return;  // another track was opened meanwhile
  // Without samples isReady_ stays false, so the controls remain disabled until another track is
  // opened.
  if (!samples) {
    setStatus("⚠ Decode error: " + error);
    return;
  }
  setStatus("Building waveform…");
  // Only the first channel is drawn; the others are let go at once.
  samples->channels.resize(1);
  decoded_ = std::move(*samples);
  // Has to come before rebuildPeaks(), whose scale depends on the length. If the player gave none
  // and 180 s were decoded, a view of 1500 pixels gets about 8.3 pixels per second.
  if (durationSec_ <= 0) durationSec_ = decoded_.durationSec();
  rebuildPeaks();

  // Set before refreshZoneControls(), which reads it to enable save and reset.
  isReady_ = true;
  setTrackControlsEnabled(true);
  refreshZoneControls();
  refreshPosition();
  timeline_->update();
  setStatus(fwLoadedStatus(fileName_, durationSec_, decoded_.durationSec()));
}

// Both views depend on the width: the peaks are per pixel column, and the ticks move with the
// scale.
void FireworksZoneWindow::viewResized() {
  rebuildPeaks();
  timeline_->update();
}

void FireworksZoneWindow::rebuildPeaks() {
  peaks_ = fwPeaks(decoded_, waveform_->width(), pxPerSec());
  waveform_->update();
}

void FireworksZoneWindow::togglePlay() {
  if (!isReady_) return;
  if (player_->isPlaying()) {
    player_->pause();
    positionTimer_.stop();
  } else {
    player_->play();
    // play() may leave the player stopped, so the timer starts only when playback is really
    // running.
    if (player_->isPlaying()) positionTimer_.start();
  }
  refreshPlayButton();
  refreshPosition();
}

void FireworksZoneWindow::seekToX(double x) {
  if (!isReady_) return;
  player_->setTime(fwSeekTime(x, pxPerSec(), durationSec_));
  // Needed because the position timer is stopped while paused, and a seek would otherwise not
  // show.
  refreshPosition();
}

void FireworksZoneWindow::markZone() {
  if (!isReady_) return;
  // Marks at the player's current time, so it works during playback as well as when paused. No
  // status means there is nothing to report, and the display is left alone.
  const std::optional<std::string> status = zone_.mark(player_->getTime());
  if (!status) return;
  setStatus(*status);
  refreshZoneControls();
}

void FireworksZoneWindow::resetZone() {
  if (!isReady_) return;
  setStatus(zone_.reset());
  refreshZoneControls();
}

void FireworksZoneWindow::saveZone() {
  // hasZone() must imply that both ends are set, as both are dereferenced right after.
  if (!isReady_ || !zone_.hasZone()) return;
  // The text is built before the dialog opens and captured by value, so whatever happens to the
  // zone or track meanwhile, the file gets the zone as it was when saving began.
  const std::string text = fwZoneFileText(fileName_, durationSec_, *zone_.fwStart(), *zone_.fwEnd());
  picker_->saveFile(FOUNTAIN_KIND, fwFountainPathFor(audioPath_), [this, text](std::optional<std::string> path) {
    if (!path) return;  // cancelled
    const FileResult<bool> written = files_.writeText(*path, text);
    setStatus(written.ok() ? "✅ Saved: " + *path : "⚠ Could not save file: " + written.error);
  });
}

void FireworksZoneWindow::keyPressEvent(QKeyEvent* event) {
  // Shift is not in the list, so Shift+F marks too. Combinations with Ctrl, Alt or Meta go on to
  // the base class.
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && event->key() == Qt::Key_Space) {
    if (!event->isAutoRepeat()) togglePlay();
    return;
  }
  if (plain && event->key() == Qt::Key_F) {
    // Repeats from a held key are swallowed without acting; otherwise holding F would mark the
    // start and, a moment later, the end.
    if (!event->isAutoRepeat()) markZone();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace tival
