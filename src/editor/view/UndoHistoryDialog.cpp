/*
 * Lists the editor's undo and redo entries and turns a click into a number of steps. Both lists
 * are filled once, in the constructor, with the latest entry on top, so a row number plus one is
 * the count to undo or redo. A choice closes the dialog, so the lists need no refresh afterwards.
 */
#include "editor/view/UndoHistoryDialog.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/Editor.h"

namespace tival {
namespace {

QIcon swatch(std::uint32_t rgb) {
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromRgb(rgb));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, 12, 12), 3, 3);
  return QIcon(pm);
}

}  // namespace

QString UndoHistoryDialog::timeText(std::int64_t ms) {
  // The locale is fixed, so the AM/PM form does not change with the system language; the time
  // itself is local.
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(QDateTime::fromMSecsSinceEpoch(ms).time(), "h:mm:ss AP");
}

UndoHistoryDialog* UndoHistoryDialog::open(Editor& editor, QWidget* parent) {
  if (ListDialogSlot::taken()) return nullptr;
  auto* dialog = new UndoHistoryDialog(editor, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
  dialog->raise();
  return dialog;
}

// One item per entry, the last entry first: the description, then its time
// and type; a paint entry shows the painted colour. Without entries the list
// gives way to `emptyText`.
QListWidget* UndoHistoryDialog::addList(QVBoxLayout* layout, const std::vector<HistoryEntry>& entries,
                                        const QString& emptyText) {
  auto* list = new QListWidget(this);
  list->setMaximumHeight(360);
  list->setIconSize(QSize(12, 12));
  // The list is still created and returned when there is nothing to show, so the constructor can
  // connect to it without a check.
  if (entries.empty()) {
    layout->addWidget(new QLabel(emptyText, this));
    list->hide();
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto* item = new QListWidgetItem(QString::fromStdString(it->description) + "\n" + timeText(it->ts) +
                                     QString::fromUtf8(" \xE2\x80\xA2 ") + QString::fromStdString(it->type));
    if (it->type == "paint" && !it->changes.empty()) {
      // The entry's last change supplies the swatch: its colour if it has one, otherwise the shown
      // colour, and no icon when neither is set.
      const Cell& after = it->changes.back().after.cell;
      if (hasColor(after.color)) item->setIcon(swatch(colorRgb(after.color)));
      else if (hasColor(after.shown)) item->setIcon(swatch(colorRgb(after.shown)));
    }
    list->addItem(item);
  }
  layout->addWidget(list);
  return list;
}

UndoHistoryDialog::UndoHistoryDialog(Editor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
  setObjectName("undoHistoryDialog");
  setWindowTitle(tr("Undo History"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  list_ = addList(layout, editor.history().entries(), tr("No actions to undo"));
  layout->addWidget(new QLabel(tr("Select an item to undo all actions to that point."), this));
  layout->addWidget(new QLabel(tr("Redo"), this));
  redoList_ = addList(layout, editor.history().undone(), tr("Nothing to redo"));
  auto* cancel = new QPushButton(tr("Cancel"), this);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Row 0 is the newest entry, so clicking row 2 undoes three entries: the chosen one and the
    // two above it.
    editor_.undo(list_->row(item) + 1);
    accept();
  });
  connect(redoList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // The same count applies here: row 0 is the most recently undone entry and redoes one.
    editor_.redo(redoList_->row(item) + 1);
    accept();
  });
}

}  // namespace tival
