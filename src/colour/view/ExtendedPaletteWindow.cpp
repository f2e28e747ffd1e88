/*
 * Shows two tabs of clickable colours, a searchable crayon list and palettes by theme, and hands
 * each pick to a callback. showNearPointer rebuilds both tabs, places the pop-up and installs an
 * application-wide event filter; closePopup removes that filter, hides the window and reports the
 * closing. A theme request goes through the fetch callback, its answer is parsed, and the built-in
 * palettes fill in when no colours come out. The model holds the pin state and the stored place
 * and width, and the pin decides both whether a pick closes the pop-up and whether clicks
 * elsewhere are swallowed.
 */
#include "colour/view/ExtendedPaletteWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tival {
namespace {

constexpr int DEFAULT_WIDTH = 420;
constexpr int LIST_MAX_HEIGHT = 400;
constexpr int SWATCH_PX = 20;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A widget counts as inside itself. With a null ancestor the walk ends without a match, so the
// result is false.
bool isInside(const QWidget* w, const QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

}  // namespace

// Only the frame is built here: header pin, empty tab widget and resize handle. The panes, and
// with them search_, themes_, note_ and crayonList_, stay null until the first showNearPointer().
ExtendedPaletteWindow::ExtendedPaletteWindow(SettingsStore& settings, Picked picked, std::function<void()> closed,
                                             ThemeFetch fetch, QWidget* window)
    : FloatingPanel("Palette", false, window),
      model_(settings),
      picked_(std::move(picked)),
      closed_(std::move(closed)),
      fetch_(std::move(fetch)) {
  setObjectName("extendedPalette");
  setStyleSheet(
      "#extendedPalette{background:#1e1e1e;border:1px solid #555;border-radius:6px;}"
      "#floatingPanelHeader{background:#2b2b2b;border-top-left-radius:6px;border-top-right-radius:6px;}"
      "#floatingPanelTitle{color:#fff;font-weight:bold;}"
      "QLabel{color:#ddd;} QLineEdit{color:#e2e8f0;background:#111827;border:1px solid #4b5563;"
      "border-radius:3px;padding:3px;}");
  pin_ = new QPushButton(QString::fromUtf8("\xF0\x9F\x93\x8C"), headerWidget());
  pin_->setObjectName("extendedPalettePin");
  pin_->setFixedSize(24, 20);
  pin_->setCursor(Qt::ArrowCursor);
  headerLayout()->addWidget(pin_);
  connect(pin_, &QPushButton::clicked, this, [this] {
    model_.togglePin();
    refreshPin();
  });
  tabs_ = new QTabWidget(this);
  bodyLayout()->addWidget(tabs_);
  // Not part of any layout: showNearPointer() and the resize code set its geometry by hand along
  // the right edge. Its mouse events are handled in eventFilter().
  resizeHandle_ = new QWidget(this);
  resizeHandle_->setObjectName("extendedPaletteResize");
  resizeHandle_->setCursor(Qt::SizeHorCursor);
  resizeHandle_->installEventFilter(this);
  setOnMoved([this](QPoint p) { model_.storePosition({p.x(), p.y()}); });
  refreshPin();
}

// The window may be destroyed while still open, so the filter is taken off here as well as in
// closePopup(); Qt ignores the call when none is installed.
ExtendedPaletteWindow::~ExtendedPaletteWindow() { qApp->removeEventFilter(this); }

// A pane's top row, its "×" at the right end.
QHBoxLayout* ExtendedPaletteWindow::paneTop(QWidget* pane) {
  // Becomes the pane's layout, which is why the pane builders may cast pane->layout() to
  // QVBoxLayout. They then insert their widgets in front of the "×", pushing it to the right end.
  auto* v = new QVBoxLayout(pane);
  auto* top = new QHBoxLayout;
  auto* close = new QPushButton(QString::fromUtf8("\xC3\x97"), pane);
  close->setObjectName("extendedPaletteClose");
  close->setFixedSize(24, 24);
  connect(close, &QPushButton::clicked, this, &ExtendedPaletteWindow::closePopup);
  top->addWidget(close);
  v->addLayout(top);
  return top;
}

// The colour is delivered before the pop-up closes, so the picked callback runs ahead of the
// closed one.
void ExtendedPaletteWindow::pick(const PaletteEntry& entry) {
  if (picked_) picked_(entry);
  if (!model_.pinned()) closePopup();
}

QWidget* ExtendedPaletteWindow::buildCrayonPane() {
  auto* pane = new QWidget;
  QHBoxLayout* top = paneTop(pane);
  auto* v = static_cast<QVBoxLayout*>(pane->layout());
  search_ = new QLineEdit(pane);
  search_->setObjectName("crayonSearch");
  search_->setPlaceholderText("Search Crayola colors...");
  search_->setProperty("textEntry", true);
  top->insertWidget(0, search_, 1);
  // One list view for all the items: a search only hides rows, so a key
  // press costs no relayout of widgets.
  crayonList_ = new QListWidget(pane);
  crayonList_->setObjectName("crayonList");
  crayonList_->setViewMode(QListView::ListMode);
  crayonList_->setFlow(QListView::LeftToRight);
  crayonList_->setWrapping(true);
  crayonList_->setResizeMode(QListView::Adjust);
  crayonList_->setUniformItemSizes(true);
  crayonList_->setGridSize(QSize(185, SWATCH_PX + 6));
  crayonList_->setIconSize(QSize(SWATCH_PX, SWATCH_PX));
  crayonList_->setMaximumHeight(LIST_MAX_HEIGHT);
  crayonList_->setMinimumHeight(LIST_MAX_HEIGHT);
  crayonList_->setStyleSheet("QListWidget{background:#111827;color:#e2e8f0;border:none;}");
  // crayonItems_ must match the list row for row: the click handler and applySearch() both use a
  // row number as an index into it.
  crayonItems_.clear();
  for (const PaletteEntry& e : model_.crayons()) {
    QPixmap swatch(SWATCH_PX, SWATCH_PX);
    swatch.fill(QColor(q(e.hex)));
    // Passing the list as parent also appends the item, so rows arise in the order of
    // model_.crayons().
    auto* item = new QListWidgetItem(QIcon(swatch), q(e.name), crayonList_);
    item->setToolTip(q(e.name + " (" + e.hex + ")"));
    crayonItems_.push_back(e);
  }
  connect(crayonList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = crayonList_->row(item);
    if (row >= 0 && row < static_cast<int>(crayonItems_.size())) pick(crayonItems_[static_cast<std::size_t>(row)]);
  });
  v->addWidget(crayonList_);
  connect(search_, &QLineEdit::textChanged, this, &ExtendedPaletteWindow::applySearch);
  return pane;
}

// Walks the full list and the filtered one side by side. With rows A, B, C and a result of A, C,
// the index next moves on at A, stays at B, which is hidden, and matches again at C. This needs
// filter() to keep the list's order; an item out of turn would stay hidden along with the matches
// after it.
void ExtendedPaletteWindow::applySearch() {
  const std::string query = search_->text().toStdString();
  const std::vector<PaletteEntry> shown = ExtendedPaletteModel::filter(crayonItems_, query);
  std::size_t next = 0;
  for (std::size_t i = 0; i < crayonItems_.size(); ++i) {
    const bool match = next < shown.size() && shown[next] == crayonItems_[i];
    if (match) ++next;
    crayonList_->setRowHidden(static_cast<int>(i), !match);
  }
}

QWidget* ExtendedPaletteWindow::buildThemePane() {
  auto* pane = new QWidget;
  QHBoxLayout* top = paneTop(pane);
  auto* v = static_cast<QVBoxLayout*>(pane->layout());
  top->insertWidget(0, new QLabel("Theme:", pane));
  themes_ = new QComboBox(pane);
  themes_->setObjectName("paletteThemes");
  for (const PaletteTheme& t : PALETTE_THEMES)
    themes_->addItem(QString::fromUtf8(t.label.data(), static_cast<int>(t.label.size())),
                     QString::fromUtf8(t.value.data(), static_cast<int>(t.value.size())));
  top->insertWidget(1, themes_);
  note_ = new QLabel(pane);
  note_->setObjectName("paletteThemeNote");
  note_->setStyleSheet("font-style:italic;");
  top->insertWidget(2, note_, 1);
  auto* scroll = new QScrollArea(pane);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(LIST_MAX_HEIGHT);
  cards_ = new QWidget(scroll);
  cards_->setObjectName("paletteThemeCards");
  new QVBoxLayout(cards_);
  scroll->setWidget(cards_);
  v->addWidget(scroll);
  // Connected after the entries are added, because the first addItem already moves the current
  // index and would start a request of its own.
  connect(themes_, &QComboBox::currentIndexChanged, this,
          [this] { requestTheme(themes_->currentData().toString().toStdString()); });
  // "popular" is the first entry of PALETTE_THEMES, so the request agrees with what the box shows.
  requestTheme("popular");
  return pane;
}

void ExtendedPaletteWindow::requestTheme(const std::string& theme) {
  note_->setStyleSheet("font-style:italic;");
  note_->setText(q("Loading " + theme + " palettes..."));
  // The answer may arrive after the pane has been replaced or the window destroyed. These guarded
  // pointers turn null when the widgets are deleted, and the check in the lambda comes before any
  // use of `this`.
  QPointer<QWidget> cards = cards_;
  QPointer<QLabel> note = note_;
  auto answer = [this, cards, note, theme](std::optional<std::string> body) {
    if (!cards || !note) return;  // the pane was rebuilt meanwhile
    // A failed fetch and an answer without readable colours both end as an empty list, and so take
    // the same way to the built-in palettes.
    std::vector<ThemeColor> colours = body ? parsePaletteAnswer(*body, theme) : std::vector<ThemeColor>{};
    if (colours.empty()) {
      note->setText("Using curated palettes");
      note->setStyleSheet("font-style:italic;color:#fbbf24;");
      // The label is the timer's context object, so the two-second callback is dropped if the
      // label is deleted first.
      QTimer::singleShot(2000, note, [note] {
        if (note) note->clear();
      });
      colours = builtInPalettes(theme);
    } else {
      note->clear();
    }
    showThemeColours(colours);
  };
  // Without a fetcher the answer runs at once, inside this call, and shows the built-in palettes.
  if (fetch_) fetch_(theme, answer);
  else answer(std::nullopt);
}

void ExtendedPaletteWindow::showThemeColours(const std::vector<ThemeColor>& colours) {
  auto* layout = static_cast<QVBoxLayout*>(cards_->layout());
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Deleting a layout item leaves its widget alive, so the widget is released separately. Spacer
    // items have no widget.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  if (colours.empty()) {
    for (const char* text : {"\xF0\x9F\x8E\xA8", "Select a Theme", "Choose a theme from the dropdown above to browse palettes"})
      layout->addWidget(new QLabel(QString::fromUtf8(text), cards_), 0, Qt::AlignHCenter);
    return;
  }
  QHBoxLayout* row = nullptr;
  std::string current;
  for (const ThemeColor& c : colours) {
    // A new card starts whenever the name differs from the one before, so the colours of a palette
    // must come in one run. Names X, X, Y give two cards, the first with two blocks.
    if (!row || c.palette != current) {
      if (row) row->addStretch(1);  // blocks from the left
      current = c.palette;
      auto* card = new QWidget(cards_);
      card->setObjectName("paletteCard");
      auto* cardLayout = new QVBoxLayout(card);
      cardLayout->setContentsMargins(0, 2, 0, 2);
      auto* name = new QLabel(card);
      name->setTextFormat(Qt::PlainText);  // the website's text, never markup
      name->setText(q(c.palette));
      cardLayout->addWidget(name);
      row = new QHBoxLayout;
      row->setSpacing(2);
      cardLayout->addLayout(row);
      layout->addWidget(card);
    }
    // Adding the block to the row makes the card its parent, so it goes away with the card when
    // the layout is next emptied.
    auto* block = new QPushButton(cards_);
    block->setObjectName("paletteBlock");
    block->setFixedSize(40, 28);
    block->setStyleSheet(q("QPushButton{background:" + c.hex + ";border:1px solid #444;border-radius:3px;}"));
    block->setToolTip(q(c.hex + " (" + c.hex + ")"));
    block->setCursor(Qt::PointingHandCursor);
    // A copy for the click handler, which runs long after `colours` has gone. The hex serves as
    // the name too, as a theme colour has no other.
    const PaletteEntry entry{c.hex, c.hex};
    connect(block, &QPushButton::clicked, this, [this, entry] { pick(entry); });
    row->addWidget(block);
  }
  if (row) row->addStretch(1);
  layout->addStretch(1);
}

int ExtendedPaletteWindow::visibleCrayons() const {
  int n = 0;
  // Counts rows the search has not hidden, whether or not they are scrolled into view.
  for (int i = 0; i < crayonList_->count(); ++i) n += crayonList_->isRowHidden(i) ? 0 : 1;
  return n;
}

void ExtendedPaletteWindow::refreshPin() {
  pin_->setToolTip(q(model_.pinTooltip()));
  pin_->setStyleSheet(model_.pinned() ? "background:#3b82f6;" : "background:transparent;color:rgba(255,255,255,128);");
}

void ExtendedPaletteWindow::showNearPointer(QPoint pointer) {
  // Rebuilt at every opening, the crayon tab first.
  while (tabs_->count() > 0) {
    QWidget* old = tabs_->widget(0);
    tabs_->removeTab(0);
    // removeTab() takes the page out but does not delete it, so each old pane has to be released
    // here.
    old->deleteLater();
  }
  tabs_->addTab(buildCrayonPane(), "Crayola Colors");
  tabs_->addTab(buildThemePane(), "Color Hunt Palettes");
  tabs_->setCurrentIndex(0);
  // The width must be fixed and the height fitted first, since nearPointer() below works from
  // width() and height().
  setFixedWidth(model_.storedWidth().value_or(DEFAULT_WIDTH));
  fitToContents();
  const QSize area = parentWidget() ? parentWidget()->size() : size();
  PopupPlace at;
  // A stored place wins over the pointer, which matters only until a place has been stored.
  if (auto stored = model_.storedPosition()) at = *stored;
  else at = ExtendedPaletteModel::nearPointer(pointer.x(), pointer.y(), width(), height(), area.width(), area.height());
  show();
  placeAt(QPoint(at.left, at.top));
  // The handle is a strip 6 px wide on the right edge: at a width of 420 it starts at x = 414. It
  // is raised to lie above the tabs.
  resizeHandle_->setGeometry(width() - 6, 0, 6, height());
  resizeHandle_->raise();
  raise();
  // Installed on the application to see clicks meant for other widgets. If the pop-up is already
  // open, Qt moves the existing filter instead of adding a second one.
  qApp->installEventFilter(this);
  search_->setFocus();
}

void ExtendedPaletteWindow::closePopup() {
  qApp->removeEventFilter(this);
  hide();
  if (closed_) closed_();
}

bool ExtendedPaletteWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == resizeHandle_) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
      resizing_ = true;
      // Global coordinates are used because the handle moves with the edge during the drag;
      // positions relative to it would shift under the pointer.
      resizeStartX_ = static_cast<int>(m->globalPosition().x());
      resizeStartW_ = width();
      return true;
    }
    if (event->type() == QEvent::MouseMove && resizing_) {
      // New width = start width plus the pointer's travel: pressed at x = 1000 with a width of
      // 420, a move to 1100 gives 520.
      const int w = std::clamp(resizeStartW_ + static_cast<int>(m->globalPosition().x()) - resizeStartX_,
                               ExtendedPaletteModel::MIN_WIDTH, ExtendedPaletteModel::MAX_WIDTH);
      setFixedWidth(w);
      resizeHandle_->setGeometry(w - 6, 0, 6, height());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && resizing_) {
      resizing_ = false;
      // Stored at release, not during the moves, so one drag makes one write to the model.
      model_.storeWidth(width());
      return true;
    }
  }
  // Unpinned, the rest of the window takes no clicks until it closes.
  const QEvent::Type t = event->type();
  if (isVisible() && !model_.pinned() &&
      (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
       t == QEvent::ContextMenu)) {
    // Events are swallowed for widgets of the parent window outside this pop-up, except menus.
    // Objects that are not widgets pass through, and without a parent nothing is swallowed,
    // because isInside() is then false.
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && !isInside(target, this) && isInside(target, parentWidget()) && !target->inherits("QMenu"))
      return true;
  }
  return FloatingPanel::eventFilter(watched, event);
}

}  // namespace tival
