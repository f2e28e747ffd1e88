/*
 * Lets the user choose how beats are found and passes the choice to Markers, which does the
 * detection and the marker work. The constructor builds one section per setting, and
 * methodChanged() shows those that fit the chosen method. The combo boxes carry short names as
 * item data, and detect() turns these into enum values. A lyrics file is remembered by path when
 * chosen and read when detection starts.
 */
#include "editor/view/BeatDetectionDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "editor/Markers.h"
#include "ports/FilePicker.h"
#include "util/AtomicFile.h"

namespace tival {
namespace {

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet("color:#cbd5e1;font-weight:bold;");
  return label;
}

// A captioned group of controls that the method shows or hides as one.
QWidget* section(const QString& title, QWidget* parent, QVBoxLayout*& inner) {
  // The title and the controls share one parent widget, so hiding the returned box hides them
  // together. The caller adds its controls to inner, which is replaced on each call.
  auto* box = new QWidget(parent);
  inner = new QVBoxLayout(box);
  inner->setContentsMargins(0, 4, 0, 4);
  inner->setSpacing(4);
  inner->addWidget(caption(title, box));
  return box;
}

}  // namespace

BeatDetectionDialog::BeatDetectionDialog(QWidget* window, Markers& markers, FilePicker& picker)
    : InfoOverlay(window, "beatDetectionDialog", "Beat Detection", 420), markers_(markers), picker_(picker) {
  // The rules are added to the panel's existing style sheet, so its earlier look is kept. The
  // parts after # match the object names given to the buttons below.
  panel()->setStyleSheet(panel()->styleSheet() +
                         "QComboBox{background:#1e293b;color:#e2e8f0;border:1px solid #475569;border-radius:4px;"
                         "padding:4px 8px;}"
                         "QPushButton#beatButton{background:#334155;color:#e2e8f0;border:none;border-radius:4px;"
                         "padding:6px 14px;}"
                         "QPushButton#beatButton:hover{background:#475569;}"
                         "QPushButton#detectBeats{background:#2563eb;color:white;border:none;border-radius:4px;"
                         "padding:6px 14px;}");
  QVBoxLayout* inner = nullptr;

  QWidget* methodRow = section("Detection Method:", panel(), inner);
  method_ = new QComboBox(methodRow);
  method_->setObjectName("beatMethod");
  // The second argument is the name that methodChanged() compares and detect() converts; changing
  // it here alone would leave the wrong rows showing or fall back to the Energy method.
  method_->addItem("Peak Picking (Energy Bands)", "energy");
  method_->addItem("Vocal Changes", "vocal");
  method_->addItem("Lyrics File (LRC/TXT)", "lyrics");
  inner->addWidget(method_);
  body()->addWidget(methodRow);

  lyricsRow_ = section("Upload Lyrics File:", panel(), inner);
  auto* fileLine = new QHBoxLayout();
  auto* choose = new QPushButton("Choose File…", lyricsRow_);
  choose->setObjectName("beatButton");
  fileName_ = new QLabel("No file chosen", lyricsRow_);
  fileName_->setObjectName("lyricsFileName");
  fileName_->setStyleSheet("color:#94a3b8;");
  fileLine->addWidget(choose);
  fileLine->addWidget(fileName_, 1);
  inner->addLayout(fileLine);
  auto* hint = new QLabel("Supports LRC format with timestamps: [00:12.34]", lyricsRow_);
  hint->setStyleSheet("color:#64748b;font-size:11px;");
  inner->addWidget(hint);
  body()->addWidget(lyricsRow_);
  connect(choose, &QPushButton::clicked, this, [this] {
    picker_.openFile({"Lyrics Files", "lrc txt", "Upload Lyrics File"}, [this](std::optional<std::string> path) {
      // Cancelling the picker gives no path and leaves an earlier choice in place.
      if (path) setLyricsFile(*path);
    });
  });

  bandRow_ = section("Frequency Focus:", panel(), inner);
  band_ = new QComboBox(bandRow_);
  band_->setObjectName("beatBand");
  band_->addItem("Overall (Full Spectrum)", "overall");
  band_->addItem("Bass (20-250 Hz)", "bass");
  band_->addItem("Mid (250-2000 Hz)", "mid");
  band_->addItem("Treble (2000-20000 Hz)", "treble");
  inner->addWidget(band_);
  body()->addWidget(bandRow_);

  sensitivityRow_ = section("Sensitivity:", panel(), inner);
  auto* sliderLine = new QHBoxLayout();
  auto* less = new QLabel("Less Beats", sensitivityRow_);
  auto* more = new QLabel("More Beats", sensitivityRow_);
  for (QLabel* l : {less, more}) l->setStyleSheet("color:#94a3b8;font-size:11px;");
  sensitivity_ = new QSlider(Qt::Horizontal, sensitivityRow_);
  sensitivity_->setObjectName("beatSensitivity");
  sensitivity_->setRange(1, 10);
  // The middle setting, and the same value detect() uses for the vocal method.
  sensitivity_->setValue(6);
  sliderLine->addWidget(less);
  sliderLine->addWidget(sensitivity_, 1);
  sliderLine->addWidget(more);
  inner->addLayout(sliderLine);
  body()->addWidget(sensitivityRow_);

  auto* buttons = new QHBoxLayout();
  auto* detectButton = new QPushButton("Detect Beats", panel());
  detectButton->setObjectName("detectBeats");
  auto* clearButton = new QPushButton("Clear Markers", panel());
  auto* cancelButton = new QPushButton("Cancel", panel());
  for (QPushButton* b : {clearButton, cancelButton}) b->setObjectName("beatButton");
  // Clear and Cancel share an object name for their styling, so this property is what tells the
  // Clear button apart.
  clearButton->setProperty("role", "clear");
  buttons->addStretch(1);
  buttons->addWidget(detectButton);
  buttons->addWidget(clearButton);
  buttons->addWidget(cancelButton);
  body()->addLayout(buttons);
  connect(detectButton, &QPushButton::clicked, this, &BeatDetectionDialog::detect);
  connect(clearButton, &QPushButton::clicked, this, &BeatDetectionDialog::clearMarkers);
  connect(cancelButton, &QPushButton::clicked, this, &WindowOverlay::dismiss);
  connect(method_, &QComboBox::currentIndexChanged, this, &BeatDetectionDialog::methodChanged);
  // The combo box picked its first item before the signal was connected, so the rows are set up by
  // hand here. It must come after every row exists; at first the lyrics row is hidden and the band
  // and sensitivity rows are shown.
  methodChanged();
}

void BeatDetectionDialog::methodChanged() {
  const QString m = method_->currentData().toString();
  lyricsRow_->setVisible(m == "lyrics");
  bandRow_->setVisible(m == "energy");
  sensitivityRow_->setVisible(m == "energy");
  // Showing and hiding rows changes the height the panel needs, so it is placed again afterwards.
  placePanel();
}

// The full path is kept for reading, while the label shows just the file name. The content is not
// looked at here, so changes saved before Detect Beats is pressed are still picked up.
void BeatDetectionDialog::setLyricsFile(const std::string& path) {
  lyricsPath_ = path;
  fileName_->setText(QFileInfo(QString::fromStdString(path)).fileName());
}

void BeatDetectionDialog::detect() {
  // An unknown name falls back to Energy, and an unknown band below to Overall.
  const BeatMethod method = beatMethodFromName(method_->currentData().toString().toStdString()).value_or(BeatMethod::Energy);
  // Stays empty for the energy and vocal methods; the lyrics method fills it with the file's
  // content.
  std::optional<std::string> text;
  if (method == BeatMethod::Lyrics) {
    if (!lyricsPath_) {
      markers_.alert(SELECT_LYRICS_FILE_MESSAGE);  // the dialog stays
      return;
    }
    std::string bytes, error;
    if (!readWholeFile(*lyricsPath_, MAX_TEXT_FILE_BYTES, bytes, &error)) {
      dismiss();
      markers_.alert("Error detecting BPM: " + error);
      return;
    }
    text = std::move(bytes);
  }
  const BeatBand band = beatBandFromName(band_->currentData().toString().toStdString()).value_or(BeatBand::Overall);
  // The slider is hidden for the vocal method, so a value left over from the energy method must
  // not count: with the slider at 9, vocal still uses 6.
  const int sensitivity = method == BeatMethod::Vocal ? 6 : sensitivity_->value();
  // The choices are held in locals before the dialog is dismissed, so the detection call reads
  // none of the dialog's members.
  Markers& markers = markers_;
  dismiss();
  markers.detectBPMAndPlaceBeats(method, band, sensitivity, text);
}

void BeatDetectionDialog::clearMarkers() {
  // The same order as in detect(): the reference is taken first, then the dialog goes away, then
  // the markers are cleared.
  Markers& markers = markers_;
  dismiss();
  markers.clearDetected();
}

}  // namespace tival
