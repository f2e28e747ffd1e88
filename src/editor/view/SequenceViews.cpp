/*
 * Provides the views for saving, choosing and pasting sequences. The save dialog is a field
 * overlay that only accepts a usable name. The list dialog reads its rows from Sequences, loads or
 * removes by name, and builds its rows again after a removal. The paste pop-up watches the whole
 * application for mouse presses while it is shown, and both of its choices close it before the
 * caller hears of them.
 */
#include "editor/view/SequenceViews.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editor/Sequences.h"
#include "widgets/KeepInside.h"

namespace tival {

// --- Save Sequence ---------------------------------------------------------------------

SaveSequenceDialog* SaveSequenceDialog::open(QWidget* window, Accepted accepted) {
  SaveSequenceDialog* old = current(window);
  return present(new SaveSequenceDialog(window, std::move(accepted)), old);
}

SaveSequenceDialog::SaveSequenceDialog(QWidget* window, Accepted accepted)
    : FieldOverlay(window,
                   Look{"saveSequenceDialog", QStringLiteral("Save Sequence"), QStringLiteral("Enter sequence name"),
                        "#005493", 320, 16, false},
                   QString(), std::move(accepted)) {
  field()->setMaxLength(static_cast<int>(MAX_SEQUENCE_NAME_CHARS));
  okButton()->setText(QStringLiteral("Save"));
}

// Judged on the cleaned name, so text that cleanName reduces to nothing is refused.
bool SaveSequenceDialog::acceptable(const std::string& text) const { return !Sequences::cleanName(text).empty(); }

// --- Sequences -------------------------------------------------------------------------

SequencesDialog* SequencesDialog::open(Sequences& sequences, QWidget* parent, std::function<void()> loaded) {
  if (ListDialogSlot::taken()) return nullptr;
  auto* dialog = new SequencesDialog(sequences, parent, std::move(loaded));
  // The list slot is given back in the destructor, so the dialog has to be deleted on closing
  // before another list dialog can open.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  return dialog;
}

SequencesDialog::SequencesDialog(Sequences& sequences, QWidget* parent, std::function<void()> loaded)
    : QDialog(parent), sequences_(sequences), loaded_(std::move(loaded)) {
  setObjectName("sequencesDialog");
  setWindowTitle(tr("Sequences"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setMinimumSize(340, 280);
  auto* body = new QWidget(scroll);
  items_ = new QVBoxLayout(body);
  items_->setAlignment(Qt::AlignTop);
  scroll->setWidget(body);
  layout->addWidget(scroll);
  auto* close = new QPushButton(tr("Close"), this);
  close->setObjectName("sequencesClose");
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(close, 0, Qt::AlignRight);
  fill();
}

void SequencesDialog::fill() {
  // takeAt hands over the layout item, which must be deleted here. Its widget goes through
  // deleteLater because fill() can run from the click of a delete button inside one of these rows.
  while (QLayoutItem* item = items_->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const std::vector<SavedSequence> list = sequences_.list();
  if (list.empty()) {
    auto* empty = new QLabel(tr("No sequences saved yet.") + "\n" + tr("Select an area and press S to save a sequence."));
    empty->setObjectName("sequencesEmpty");
    items_->addWidget(empty);
    return;
  }
  for (const SavedSequence& s : list) {
    auto* box = new QPushButton;
    box->setObjectName("sequenceItem");
    box->setStyleSheet("QPushButton{text-align:left;padding:6px;}");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 4, 4);
    // Names are the user's text: shown as plain text, never as markup.
    auto* text = new QLabel(box);
    text->setTextFormat(Qt::PlainText);
    // Lets presses on the text fall through to the row's button; otherwise the label would cover
    // most of the clickable area.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(s.timestamp), QLocale::ShortFormat);
    text->setText(QString::fromStdString(s.icon() + s.name) + "\n" +
                  QString("%1\xC3\x97%2 cells \xE2\x80\xA2 %3").arg(s.w).arg(s.h).arg(when));
    row->addWidget(text, 1);
    auto* remove = new QPushButton(QString::fromUtf8("\xC3\x97"), box);
    remove->setObjectName("sequenceDelete");
    remove->setFixedSize(24, 24);
    row->addWidget(remove);
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height has to come from the label: 8 px for the row's margins and 4 px to spare.
    box->setMinimumHeight(text->sizeHint().height() + 12);
    // The handlers keep their own copy of the name, because the list it comes from ends with this
    // call.
    const std::string name = s.name;
    connect(box, &QPushButton::clicked, this, [this, name] {
      // When loading fails the dialog stays open and the callback is not run.
      if (!sequences_.load(name)) return;
      // Copied out before accept(), which closes a dialog that deletes itself, so the call below
      // needs nothing from the dialog.
      auto loaded = loaded_;
      accept();
      if (loaded) loaded();
    });
    connect(remove, &QPushButton::clicked, this, [this, name] {
      sequences_.remove(name);
      fill();
    });
    items_->addWidget(box);
  }
}

// --- The paste pop-up ------------------------------------------------------------------

SequencePastePopup::SequencePastePopup(std::function<void(bool)> chosen, QWidget* parent)
    : QFrame(parent), chosen_(std::move(chosen)) {
  setObjectName("sequencePastePopup");
  setStyleSheet(
      "#sequencePastePopup{background:#1f2937;border:1px solid #4b5563;border-radius:4px;}"
      "QPushButton{color:#e5e7eb;background:transparent;border:none;text-align:left;padding:4px 12px;"
      "font-size:12px;}"
      "QPushButton:hover{background:#374151;}");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  for (const bool set : {true, false}) {
    auto* item = new QPushButton(set ? tr("Set Sequence") : tr("Clear Clipboard"), this);
    item->setObjectName(set ? "sequenceSet" : "sequenceClear");
    item->setFocusPolicy(Qt::NoFocus);
    connect(item, &QPushButton::clicked, this, [this, set] {
      // Closing comes first, so a callback that presents the pop-up again does not have it hidden
      // straight afterwards.
      dismiss();
      if (chosen_) chosen_(set);
    });
    layout->addWidget(item);
  }
  hide();
}

void SequencePastePopup::present(const QRect& cell) {
  adjustSize();
  // QRect::right() is the last pixel inside the cell, hence the + 1: a cell at x = 100 and 20 px
  // wide has right() = 119, which puts the pop-up at 128.
  QPoint at(cell.right() + 1 + OFFSET_PX, cell.top());
  if (QWidget* p = parentWidget()) at = keepInside(at, size(), p->size());
  move(at);
  show();
  raise();
  openedAtMs_ = QDateTime::currentMSecsSinceEpoch();
  // Installing the same filter again replaces the earlier entry, so repeated calls do not stack
  // up; dismiss() takes it off.
  qApp->installEventFilter(this);
}

void SequencePastePopup::dismiss() {
  qApp->removeEventFilter(this);
  hide();
}

bool SequencePastePopup::eventFilter(QObject* watched, QEvent* event) {
  // Presses in the first few milliseconds are ignored, so one still being delivered when the
  // pop-up opens cannot close it.
  if (event->type() == QEvent::MouseButtonPress && isVisible() &&
      QDateTime::currentMSecsSinceEpoch() - openedAtMs_ >= OUTSIDE_GRACE_MS) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // The filter sees presses meant for other widgets, so the position is compared through global
    // coordinates. The press is not swallowed and still reaches its target.
    if (!rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) dismiss();
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace tival
