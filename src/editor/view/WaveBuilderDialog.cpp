/*
 * Lets the user put together a wave from two actions, preview it and add it. The widgets hold no
 * state of their own that counts: a click or slider move changes model_, and sync() then writes
 * the model back into the controls. The two action cards share one stack and are told apart by
 * object names, which sync() uses to find their buttons. Previewing, importing and adding go out
 * through hooks_, where preview and import answer through callbacks that may come after the dialog
 * has gone. While a preview runs, adding is blocked.
 */
#include "editor/view/WaveBuilderDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/FloatingPanel.h"

namespace tival {
namespace {

// The label is what the user reads, passed through tr(); the value goes to the model and into the
// object name, so it must not be translated.
struct Choice {
  const char* label;
  std::string_view value;
};

// buildCard() walks these tables with fixed loop bounds while sync() walks them whole, so a new
// entry also needs its bound raised there.
constexpr Choice GROUP_CHOICES[] = {{"All", "all"},   {"All (A)", "all-a"}, {"All (B)", "all-b"}, {"Odd", "odd"},
                                    {"Even", "even"}, {"Left", "left"},     {"Right", "right"}};
constexpr Choice DIRECTION_CHOICES[] = {
    {"None", "none"}, {"Left to Right", "ltr"}, {"Right to Left", "rtl"}, {"Both Directions", "both"}};
constexpr Choice ACTION_CHOICES[] = {{"On", "all-on"},        {"Off", "all-off"},           {"Wave", "wave"},
                                     {"Wave On", "wave-hold"}, {"Wave Off", "wave-remove"}, {"Singular", "singular"}};

// Object names: "wave<Kind><action>_<value>", e.g. "waveGroup2_all-a".
QString buttonName(const char* kind, int action, std::string_view value) {
  // The length is passed along because a string_view need not end in a null character.
  return QString("wave%1%2_%3").arg(kind).arg(action).arg(QString::fromLatin1(value.data(), int(value.size())));
}

// The selectors rely on object names set elsewhere in this dialog and in the floating panel. A
// rule with an object name outranks the general QPushButton rules, which is why the add button
// needs a disabled rule of its own.
const char* const PANEL_STYLE =
    "#waveBuilderPanel{background:#1f2937;border:2px solid #94a3b8;border-radius:8px;}"
    "#floatingPanelHeader{background:#111827;border-top-left-radius:8px;border-top-right-radius:8px;}"
    "#floatingPanelTitle{color:white;font-weight:bold;font-size:15px;}"
    "QLabel{color:#e5e7eb;} QLabel[heading=\"true\"]{font-weight:bold;color:white;margin-top:4px;}"
    "QRadioButton{color:#e5e7eb;}"
    "QPushButton{color:white;background:#374151;border:1px solid #4b5563;border-radius:4px;padding:4px 8px;}"
    "QPushButton:checked{background:#2563eb;border-color:#93c5fd;}"
    "QPushButton:disabled{color:rgba(255,255,255,128);background:rgba(55,65,81,128);"
    "border-color:rgba(75,85,99,128);}"
    "QPushButton#waveAddButton{background:#059669;font-weight:bold;}"
    "QPushButton#waveAddButton:disabled{background:rgba(5,150,105,128);}"
    "QPushButton#wavePreviewButton{background:#7c3aed;}";

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Matches the QLabel[heading="true"] rule in the panel's style; it is set before the label is
  // first shown, so the style picks it up.
  l->setProperty("heading", true);
  return l;
}

QSlider* slider(int lo, int hi, const char* name, QWidget* parent) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(lo, hi);
  s->setObjectName(name);
  s->setMinimumWidth(160);
  return s;
}

}  // namespace

WaveBuilderDialog* WaveBuilderDialog::openOver(QWidget* window) {
  // This function hides the base template of the same name, so the call has to name the base
  // class.
  return WindowOverlay::openOver<WaveBuilderDialog>(window);
}

WaveBuilderDialog* WaveBuilderDialog::open(QWidget* window, int selectedCells, int firstCol,
                                           const std::optional<WaveConfig>& existing, Hooks hooks) {
  // An earlier dialog over the window is dismissed before the new one is built.
  if (WaveBuilderDialog* old = openOver(window)) old->dismiss();
  auto* d = new WaveBuilderDialog(window, selectedCells, firstCol, existing, std::move(hooks));
  d->show();
  d->raise();
  // Directs the keys to keyPressEvent; the push buttons refuse the focus, so clicking them does
  // not take it away.
  d->setFocus();
  return d;
}

WaveBuilderDialog::WaveBuilderDialog(QWidget* window, int selectedCells, int firstCol,
                                     const std::optional<WaveConfig>& existing, Hooks hooks)
    : WindowOverlay(window, 0.0), model_(selectedCells, existing), firstCol_(firstCol), hooks_(std::move(hooks)) {
  setObjectName("waveBuilder");

  panel_ = new FloatingPanel(tr("Wave Builder"), false, this);
  panel_->setObjectName("waveBuilderPanel");
  panel_->setStyleSheet(PANEL_STYLE);
  setPanel(panel_);
  auto* columns = new QHBoxLayout();
  columns->setSpacing(16);
  // Must exist before buildCard() runs, which uses it as the parent of each card.
  cards_ = new QStackedWidget(panel_);
  cards_->addWidget(buildCard(1));
  cards_->addWidget(buildCard(2));
  columns->addWidget(cards_);
  columns->addWidget(buildMiddle());
  columns->addWidget(buildRight());
  panel_->bodyLayout()->addLayout(columns);
  // Has to wait until all the columns are built, because it writes to widgets from each of them.
  sync();
  panel_->show();
  // Below the simulator, so the preview can be watched.
  panel_->fitToContents();
  // Needs the fitted size from the line before: in a 1200 × 800 overlay a 700 × 300 panel lands at
  // (250, 476), centred with 24 px left below it.
  panel_->placeAt(QPoint((width() - panel_->width()) / 2, height() - panel_->height() - 24));
}

QWidget* WaveBuilderDialog::panel() const { return panel_; }

// Runs once per action with the same code; the action number is captured by the handlers and built
// into the object names, which keeps the two cards apart.
QWidget* WaveBuilderDialog::buildCard(int action) {
  auto* card = new QWidget(cards_);
  auto* v = new QVBoxLayout(card);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(heading(tr("Action %1").arg(action), card));

  auto row = [card, v](const QString& title) {
    v->addWidget(heading(title, card));
    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    v->addLayout(grid);
    return grid;
  };
  // Buttons fill the grid row by row: with four per row, index 5 lands in row 1, column 1.
  auto add = [this, card](QGridLayout* grid, int i, int perRow, const QString& label, const QString& name,
                                  std::function<void()> onClick) {
    auto* b = new QPushButton(label, card);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    // A checkable button flips itself on a click, whatever the model decides. The sync() after the
    // change puts the model's state back on it, and updates the other buttons that the choice
    // affects.
    connect(b, &QPushButton::clicked, this, [this, onClick = std::move(onClick)] {
      onClick();
      sync();
    });
    grid->addWidget(b, i / perRow, i % perRow);
  };

  QGridLayout* modules = row(tr("Individual Module Selection"));
  for (int i = 0; i < 7; ++i) {
    const std::string_view m = WaveDialogModel::MODULES[static_cast<std::size_t>(i)];
    add(modules, i, 7, QString::number(i + 1), buttonName("Module", action, m),
        [this, action, m] { model_.toggleModule(action, m); });
  }
  QGridLayout* groups = row(tr("Group Selection"));
  for (int i = 0; i < 7; ++i) {
    // Copied into the handler, where its string_view stays valid because it points at a string
    // literal.
    const Choice c = GROUP_CHOICES[i];
    add(groups, i, 4, tr(c.label), buttonName("Group", action, c.value),
        [this, action, c] { model_.toggleGroup(action, c.value); });
  }
  QGridLayout* directions = row(tr("Direction"));
  for (int i = 0; i < 4; ++i) {
    const Choice c = DIRECTION_CHOICES[i];
    add(directions, i, 2, tr(c.label), buttonName("Direction", action, c.value),
        [this, action, c] { model_.toggleDirection(action, c.value); });
  }
  QGridLayout* actions = row(tr("Wave Action"));
  for (int i = 0; i < 6; ++i) {
    const Choice c = ACTION_CHOICES[i];
    add(actions, i, 3, tr(c.label), buttonName("Action", action, c.value),
        [this, action, c] { model_.toggleAction(action, c.value); });
  }
  // There is a single fireworks_ pointer, so only the first card may create the slider; sync()
  // uses it without a null check.
  if (action == 1) {
    v->addWidget(heading(tr("Fireworks"), card));
    auto* h = new QHBoxLayout();
    fireworks_ = slider(0, WaveDialogModel::MAX_FIREWORKS, "waveFireworks", card);
    fireworksText_ = new QLabel(card);
    fireworksText_->setObjectName("waveFireworksText");
    fireworksText_->setMinimumWidth(40);
    h->addWidget(fireworks_);
    h->addWidget(fireworksText_);
    v->addLayout(h);
    connect(fireworks_, &QSlider::valueChanged, this, [this](int value) {
      model_.setFireworks(value);
      sync();
    });
  }
  v->addStretch(1);
  return card;
}

QWidget* WaveBuilderDialog::buildMiddle() {
  auto* w = new QWidget(panel_);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(heading(tr("Combine"), w));
  for (int action : {1, 2}) {
    auto* b = new QPushButton(tr("Action %1").arg(action), w);
    b->setObjectName(QString("waveCard%1Button").arg(action));
    b->setCheckable(true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    // Switching cards changes only what is visible; the model keeps both actions.
    connect(b, &QPushButton::clicked, this, [this, action] { showCard(action); });
    v->addWidget(b);
  }
  auto* preview = new QPushButton(tr("Preview"), w);
  preview->setObjectName("wavePreviewButton");
  preview->setAutoDefault(false);
  preview->setFocusPolicy(Qt::NoFocus);
  connect(preview, &QPushButton::clicked, this, &WaveBuilderDialog::startPreview);
  v->addWidget(preview);
  v->addWidget(heading(tr("Edit Mode"), w));
  // The two radio buttons share a parent, which makes them exclusive: checking this one again is
  // enough to clear the import choice.
  groupValves_ = new QRadioButton(tr("Group Valves"), w);
  groupValves_->setObjectName("waveGroupValves");
  groupValves_->setChecked(true);
  importMode_ = new QRadioButton(tr("Import Sequence"), w);
  importMode_->setObjectName("waveImportSequence");
  // Uses clicked, which setChecked() does not emit, so resetting the choice from code never starts
  // an import.
  connect(importMode_, &QRadioButton::clicked, this, &WaveBuilderDialog::chooseImport);
  v->addWidget(groupValves_);
  v->addWidget(importMode_);
  v->addStretch(1);
  return w;
}

QWidget* WaveBuilderDialog::buildRight() {
  auto* w = new QWidget(panel_);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  // The label pointer is taken by reference, so each call also fills in the member that sync()
  // later writes to.
  auto sliderRow = [this, w, v](const QString& title, QSlider* s, QLabel*& text, const char* textName) {
    v->addWidget(heading(title, w));
    auto* h = new QHBoxLayout();
    text = new QLabel(w);
    text->setObjectName(textName);
    text->setMinimumWidth(44);
    h->addWidget(s);
    h->addWidget(text);
    v->addLayout(h);
  };
  // The range is symmetric around zero, so the adjustment can be negative as well as positive.
  adjustment_ = slider(-WaveDialogModel::MAX_ADJUSTMENT, WaveDialogModel::MAX_ADJUSTMENT, "waveAdjustment", w);
  sliderRow(tr("Adjustment Time"), adjustment_, adjustmentText_, "waveAdjustmentText");
  extend_ = slider(0, WaveDialogModel::MAX_EXTEND_PREVIEW, "waveExtendPreview", w);
  sliderRow(tr("Extend Preview Audio"), extend_, extendText_, "waveExtendText");
  auto* note = new QLabel(tr("Adds to 5 second base playback"), w);
  note->setStyleSheet("color:#9ca3af;font-size:11px;");
  v->addWidget(note);
  auto* total = new QHBoxLayout();
  total->addWidget(heading(tr("Total Wave Time: "), w));
  totalText_ = new QLabel(w);
  totalText_->setObjectName("waveTotalText");
  totalText_->setStyleSheet("color:#7fbbff;font-weight:bold;font-size:14px;");
  total->addWidget(totalText_);
  total->addStretch(1);
  v->addLayout(total);
  v->addStretch(1);
  auto* buttons = new QHBoxLayout();
  addButton_ = new QPushButton(tr("Add Wave"), w);
  addButton_->setObjectName("waveAddButton");
  auto* cancel = new QPushButton(tr("Cancel"), w);
  cancel->setObjectName("waveCancelButton");
  for (QPushButton* b : {addButton_, cancel}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(b);
  }
  v->addLayout(buttons);
  connect(adjustment_, &QSlider::valueChanged, this, [this](int value) {
    model_.setAdjustment(value);
    sync();
  });
  connect(extend_, &QSlider::valueChanged, this, [this](int value) {
    model_.setExtendPreview(value);
    sync();
  });
  connect(addButton_, &QPushButton::clicked, this, &WaveBuilderDialog::addWave);
  connect(cancel, &QPushButton::clicked, this, &WaveBuilderDialog::dismiss);
  return w;
}

void WaveBuilderDialog::showCard(int action) {
  // Any number other than 2 selects the first card.
  cards_->setCurrentIndex(action == 2 ? 1 : 0);
  // Also sets the two card buttons right: clicking the one for the visible card would otherwise
  // leave it unchecked.
  sync();
}

// Copies the model into the controls, and has to run after every change to the model, the visible
// card or previewing_. It works on both cards, so the hidden one is already up to date when it is
// shown.
void WaveBuilderDialog::sync() {
  for (int a : {1, 2}) {
    const WaveAction& act = model_.action(a);
    auto set = [this](const QString& name, bool checked, bool enabled) {
      // Searches the whole panel, including the hidden card; a name without a button is skipped.
      if (auto* b = panel_->findChild<QPushButton*>(name)) {
        // Emits toggled but not clicked, and the handlers listen only to clicked, so this does not
        // feed back into the model.
        b->setChecked(checked);
        b->setEnabled(enabled);
      }
    };
    for (std::string_view m : WaveDialogModel::MODULES)
      set(buttonName("Module", a, m),
          std::find(act.individual.begin(), act.individual.end(), m) != act.individual.end(), model_.moduleEnabled());
    for (const Choice& c : GROUP_CHOICES)
      set(buttonName("Group", a, c.value), act.group == c.value, model_.groupEnabled(c.value));
    for (const Choice& c : DIRECTION_CHOICES) set(buttonName("Direction", a, c.value), act.direction == c.value, true);
    for (const Choice& c : ACTION_CHOICES)
      set(buttonName("Action", a, c.value), act.action == c.value, model_.actionEnabled(c.value));
    // Card indexes start at 0 and actions at 1, so action 2 is checked when index 1 is showing.
    if (auto* b = panel_->findChild<QPushButton*>(QString("waveCard%1Button").arg(a)))
      b->setChecked(cards_->currentIndex() == a - 1);
  }
  // Without the blockers each setValue() that moves a slider would emit valueChanged, whose
  // handler writes to the model and calls sync() again.
  const QSignalBlocker b1(fireworks_), b2(adjustment_), b3(extend_);
  fireworks_->setValue(model_.fireworks());
  adjustment_->setValue(model_.adjustment());
  extend_->setValue(model_.extendPreview());
  fireworksText_->setText(QString::fromStdString(model_.fireworksText()));
  adjustmentText_->setText(QString::fromStdString(model_.adjustmentText()));
  extendText_->setText(QString::fromStdString(model_.extendText()));
  totalText_->setText(QString::fromStdString(model_.totalText()));
  addButton_->setEnabled(!previewing_);
}

void WaveBuilderDialog::startPreview() {
  // A second click during a running preview does nothing.
  if (!hooks_.preview || previewing_) return;
  // Set before the hook is called, so a hook that finishes at once still leaves the flag cleared.
  previewing_ = true;
  sync();
  WavePreview::Request r;
  r.action1 = model_.action(1);
  r.action2 = model_.action(2);
  r.waveSec = model_.timerSec();
  r.audioSec = model_.previewAudioSec();
  r.plainWave = model_.hasPlainWave();
  r.firstCol = firstCol_;
  // The preview may end after the dialog has been deleted; the guarded pointer then reads null and
  // the callback does nothing. Until the callback runs, previewing_ stays set and Add Wave stays
  // disabled.
  QPointer<WaveBuilderDialog> self(this);
  hooks_.preview(r, [self] {
    if (!self) return;
    self->previewing_ = false;
    self->sync();
  });
}

void WaveBuilderDialog::chooseImport() {
  // The click has already checked the import button, so with no import available the choice goes
  // back to Group Valves.
  if (!hooks_.importSequence) {
    groupValves_->setChecked(true);
    return;
  }
  QPointer<WaveBuilderDialog> self(this);
  hooks_.importSequence([self](bool imported) {
    if (!self) return;
    // A successful import closes the dialog without calling addWave; after a failed or cancelled
    // one the user carries on with the choices made so far.
    if (imported) self->dismiss();
    else self->groupValves_->setChecked(true);
  });
}

void WaveBuilderDialog::addWave() {
  // The isDismissed() check keeps a further click on a dialog that is already closing from adding
  // the wave twice.
  if (previewing_ || isDismissed()) return;
  // The configuration and the hook are both taken before dismiss(), so nothing of the dialog is
  // needed once it has closed.
  const WaveConfig config = model_.build(firstCol_);
  auto add = hooks_.addWave;
  dismiss();
  if (add) add(config);
}

void WaveBuilderDialog::dismissed() {
  // Called whether or not a preview is running, so the hook has to cope with having nothing to
  // stop.
  if (hooks_.stopPreview) hooks_.stopPreview();
}

void WaveBuilderDialog::keyPressEvent(QKeyEvent* event) {
  // Leaves by the same way as Cancel, so no wave is added.
  if (event->key() == Qt::Key_Escape) dismiss();
  event->accept();  // the window's shortcuts stay quiet while it is open
}

// Applies the panel's present position again rather than the starting one, so a panel that was
// moved does not jump back to the bottom centre.
void WaveBuilderDialog::placePanel() { panel_->placeAt(panel_->pos()); }

}  // namespace tival
