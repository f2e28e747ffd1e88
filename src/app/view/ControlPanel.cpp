/*
 * Builds a row of button groups around a time box and keeps the buttons findable by name. The
 * constructor fills the groups from left to right through addButton, which records each button in
 * a map for lookup and in a list for its order; other classes then fetch a button, enable it and
 * connect it. The time field has two modes: editable, where Enter emits the typed text, and
 * read-only, where an event filter turns a press into a click signal.
 */
#include "app/view/ControlPanel.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "document/TimeFormat.h"

namespace tival {
namespace {

// Hands the new group's layout back through `inner`; the frame belongs to `parent`. The object
// name is what the panel's style sheet matches, so a renamed group loses its background.
QFrame* makeGroup(QWidget* parent, QHBoxLayout*& inner) {
  auto* group = new QFrame(parent);
  group->setObjectName("controlGroup");
  inner = new QHBoxLayout(group);
  inner->setContentsMargins(6, 2, 6, 2);
  inner->setSpacing(2);
  return group;
}

}  // namespace

ControlPanel::ControlPanel(QWidget* parent) : QFrame(parent) {
  setObjectName("controlPanel");
  setStyleSheet(
      "#controlPanel{background:#111827;border-top:1px solid #1f2937;border-bottom:1px solid #1f2937;}"
      "#controlGroup{background:#1e293b;border-radius:6px;}"
      "QToolButton{color:#e2e8f0;background:transparent;border:none;border-radius:4px;padding:2px 4px;"
      "font-size:11px;min-width:44px;}"
      "QToolButton:hover{background:#334155;} QToolButton:disabled{color:#64748b;}"
      "#timeBox{background:#0f172a;border:1px solid #334155;border-radius:6px;}"
      "#timeBox QLabel{color:#e2e8f0;font-family:monospace;}");
  // A narrow window clips the right-hand groups instead of refusing to shrink.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setSpacing(8);

  // Each makeGroup call points `row` at the new group, so the addButton lines below it fill that
  // group. Moving one of these lines past a makeGroup call moves its button to another group.
  QHBoxLayout* row = nullptr;
  layout->addWidget(makeGroup(this, row));
  addButton(row, "open", tr("Open"), "open", tr("Open a song"));
  addButton(row, "save", tr("Save"), "save", tr("Save the fountain file"));

  layout->addWidget(makeGroup(this, row));
  addButton(row, "wave", tr("Wave"), "wave", tr("Wave action"));
  addButton(row, "audio", tr("Audio"), "audio", tr("Audio sync offset"));
  addButton(row, "keys", tr("Keys"), "keys", tr("Keyboard shortcuts"));
  addButton(row, "editing", tr("Editing"), "editing", tr("Editing tools"));

  layout->addWidget(makeGroup(this, row));
  addButton(row, "start", tr("Start"), "start", tr("Go to the start"));
  addButton(row, "markerBack", tr("Marker"), "marker", tr("Previous marker"));
  addButton(row, "back", tr("Back"), "back", tr("Jump back"));

  auto* timeBox = new QFrame(this);
  timeBox->setObjectName("timeBox");
  auto* timeRow = new QHBoxLayout(timeBox);
  timeRow->setContentsMargins(8, 2, 12, 2);
  timeRow->setSpacing(8);
  addButton(timeRow, "play", QString(), "play", tr("Play / Pause (Space)"));
  currentTime_ = new QLineEdit(QString::fromStdString(fmt(0)), timeBox);
  currentTime_->setObjectName("currentTime");
  currentTime_->setStyleSheet("font-size:20px;font-weight:bold;color:#e2e8f0;background:transparent;"
                              "border:none;font-family:monospace;");
  currentTime_->setFixedWidth(110);
  currentTime_->setToolTip(tr("Type time and Enter"));
  // A line edit handles presses itself and has no clicked signal, so the panel has to see them
  // first.
  currentTime_->installEventFilter(this);
  connect(currentTime_, &QLineEdit::returnPressed, this, [this] {
    emit timeEntered(currentTime_->text());
    // setCurrentTime leaves the field alone while it has focus, so without this the shown time
    // would stay at the typed text.
    currentTime_->clearFocus();
  });
  totalTime_ = new QLabel(timeBox);
  totalTime_->setObjectName("totalTime");
  timeRow->addWidget(currentTime_);
  timeRow->addWidget(totalTime_);
  // Needs totalTime_ to exist, so it comes after the label is made.
  setTotalTime(0);
  layout->addWidget(timeBox);

  layout->addWidget(makeGroup(this, row));
  addButton(row, "forward", tr("Forward"), "forward", tr("Jump forward"));
  addButton(row, "markerForward", tr("Marker"), "marker", tr("Next marker"));
  addButton(row, "end", tr("End"), "end", tr("Go to the end"));

  layout->addWidget(makeGroup(this, row));
  addButton(row, "palette", tr("Palette"), "palette", tr("Colour palette"));
  addButton(row, "active", tr("Active"), "active", tr("Active water"));
  addButton(row, "sequences", tr("Sequences"), "sequences", tr("Saved sequences"));
  addButton(row, "lyrics", tr("Lyrics"), "lyrics", tr("Lyrics Helper"));

  layout->addWidget(makeGroup(this, row));
  addButton(row, "mode", tr("Mode"), "mode", tr("Edit or marker mode"));
  addButton(row, "playback", tr("Playback"), "playback", tr("Playback view"));
  layout->addStretch(1);
}

// The map key is the plain name, while the object name gets "Button" added: button("play") and
// findChild("playButton") reach the same widget. Names must be unique, since a second use would
// replace the map entry but add another one to the order list.
QToolButton* ControlPanel::addButton(QHBoxLayout* row, const QString& name, const QString& text,
                                     const QString& icon, const QString& tip) {
  auto* b = new QToolButton(row->parentWidget());
  b->setObjectName(name + "Button");
  b->setText(text);
  b->setIcon(QIcon(":/images/" + icon + ".png"));
  b->setIconSize(QSize(20, 20));
  b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
  b->setToolTip(tip);
  b->setEnabled(false);  // each feature enables its own button
  row->addWidget(b);
  buttons_.insert(name, b);
  order_ << name;
  return b;
}

void ControlPanel::setCurrentTime(double seconds) {
  // Focus alone is not enough to tell: a read-only field can have focus too, and the running time
  // must still appear there.
  if (currentTime_->hasFocus() && !currentTime_->isReadOnly()) return;  // the user is typing
  currentTime_->setText(QString::fromStdString(fmt(seconds)));
}

void ControlPanel::setTimeEditable(bool editable, const QString& tooltip) {
  currentTime_->setReadOnly(!editable);
  currentTime_->setToolTip(tooltip);
  if (!editable) currentTime_->clearFocus();
}

void ControlPanel::setPlaying(bool playing) {
  QToolButton* play = button("play");
  play->setIcon(QIcon(playing ? ":/images/pause.png" : ":/images/play.png"));
  play->setToolTip(playing ? tr("\u23F8 Pause") : tr("\u25B6 Play"));
}

bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == currentTime_ && event->type() == QEvent::MouseButtonPress && currentTime_->isReadOnly()) {
    emit timeClicked();
    // The press ends here, so the line edit does not place its caret or begin a text selection.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void ControlPanel::setTotalTime(double seconds) {
  totalTime_->setText(tr("Total Time: ") + QString::fromStdString(fmt(seconds)));
}

}  // namespace tival
