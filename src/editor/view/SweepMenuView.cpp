/*
 * Shows the choices of a sweep menu as a column of buttons beside the cell. present() replaces the
 * old rows, builds new ones and works out the position; a click passes the row's index to
 * SweepControls. dismiss() hides the list and discards the buttons.
 */
#include "editor/view/SweepMenuView.h"

#include "widgets/KeepInside.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tival {

SweepMenuView::SweepMenuView(SweepControls& controls, std::function<QRect(int row, int col)> cellRect,
                             QWidget* parent)
    : QFrame(parent), controls_(controls), cellRect_(std::move(cellRect)) {
  setObjectName("sweepMenu");
  setStyleSheet(
      "#sweepMenu{background:#1f2937;border:1px solid #4b5563;border-radius:4px;}"
      "QPushButton{color:#e5e7eb;background:transparent;border:none;text-align:left;padding:4px 12px;"
      "font-size:12px;}"
      "QPushButton:hover{background:#374151;}"
      "QLabel#sweepMenuHeader{color:#9ca3af;font-size:11px;font-weight:bold;padding:4px 12px;}");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  hide();
}

namespace {
// The list may be closed from one of its own buttons' click, so the buttons
// go once that click has finished.
void dropItems(QList<QPushButton*>& items) {
  for (QPushButton* b : items) {
    // Hidden at once because layouts leave out hidden widgets; otherwise buttons waiting for
    // deletion would add to the size of the next list.
    b->hide();
    b->deleteLater();
  }
  items.clear();
}
}  // namespace

void SweepMenuView::present(const SweepMenu& menu) {
  dropItems(items_);
  delete header_;
  header_ = nullptr;
  if (!menu.header.empty()) {
    header_ = new QLabel(QString::fromStdString(menu.header), this);
    header_->setObjectName("sweepMenuHeader");
    layout()->addWidget(header_);
  }
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    QString text = QString::fromStdString(menu.items[i].label);
    if (!menu.items[i].subLabel.empty()) text += "\n" + QString::fromStdString(menu.items[i].subLabel);
    auto* item = new QPushButton(text, this);
    item->setFocusPolicy(Qt::NoFocus);
    // The index refers to the menu's item order, so buttons must be created in that order.
    connect(item, &QPushButton::clicked, this, [this, i] { controls_.choose(static_cast<int>(i)); });
    layout()->addWidget(item);
    items_ << item;
  }
  adjustSize();
  const QRect cell = cellRect_ ? cellRect_(menu.row, menu.col) : QRect();
  // With a 120 px list in a 400 px parent, a cell at x = 300 and 40 px wide first gives 346; that
  // would end at 466, so the list moves to 300 - 6 - 120 = 174.
  QPoint at(cell.right() + 1 + OFFSET_PX, cell.top() - OFFSET_PX);
  if (QWidget* p = parentWidget()) {
    // Past the right edge it opens on the cell's left instead.
    if (at.x() + width() > p->width()) at.setX(cell.left() - OFFSET_PX - width());
    at = keepInside(at, size(), p->size());
  }
  move(at);
  show();
  raise();
}

void SweepMenuView::dismiss() {
  hide();
  dropItems(items_);
  // Only hidden here; the next present() deletes it.
  if (header_) header_->hide();
}

}  // namespace tival
