#include "colour/view/ExtendedPaletteWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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

bool isInside(const QWidget* w, const QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

}  // namespace

ExtendedPaletteWindow::ExtendedPaletteWindow(SettingsStore& settings, Picked picked, std::function<void()> closed,
                                             QWidget* window)
    : FloatingPanel("Palette", false, window), model_(settings), picked_(std::move(picked)),
      closed_(std::move(closed)) {
  setObjectName("extendedPalette");
  setStyleSheet(
      "#extendedPalette{background:#1e1e1e;border:1px solid #555;border-radius:6px;}"
      "#floatingPanelHeader{background:#2b2b2b;border-top-left-radius:6px;border-top-right-radius:6px;}"
      "#floatingPanelTitle{color:#fff;font-weight:bold;}"
      "QLabel{color:#ddd;} QLineEdit{color:#e2e8f0;background:#111827;border:1px solid #4b5563;"
      "border-radius:3px;padding:3px;}"
      "QPushButton#crayonItem{color:#e2e8f0;background:transparent;border:none;text-align:left;padding:2px;}"
      "QPushButton#crayonItem:hover{background:#374151;}");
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
  resizeHandle_ = new QWidget(this);
  resizeHandle_->setObjectName("extendedPaletteResize");
  resizeHandle_->setCursor(Qt::SizeHorCursor);
  resizeHandle_->installEventFilter(this);
  setOnMoved([this](QPoint p) { model_.storePosition({p.x(), p.y()}); });
  refreshPin();
}

ExtendedPaletteWindow::~ExtendedPaletteWindow() { qApp->removeEventFilter(this); }

QWidget* ExtendedPaletteWindow::buildCrayonPane() {
  auto* pane = new QWidget;
  auto* v = new QVBoxLayout(pane);
  auto* top = new QHBoxLayout;
  search_ = new QLineEdit(pane);
  search_->setObjectName("crayonSearch");
  search_->setPlaceholderText("Search Crayola colors...");
  search_->setProperty("textEntry", true);
  top->addWidget(search_, 1);
  auto* close = new QPushButton(QString::fromUtf8("\xC3\x97"), pane);
  close->setObjectName("extendedPaletteClose");
  close->setFixedSize(24, 24);
  connect(close, &QPushButton::clicked, this, &ExtendedPaletteWindow::closePopup);
  top->addWidget(close);
  v->addLayout(top);
  auto* scroll = new QScrollArea(pane);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(LIST_MAX_HEIGHT);
  auto* list = new QWidget(scroll);
  auto* grid = new QGridLayout(list);
  grid->setSpacing(2);
  crayonItems_.clear();
  const std::vector<PaletteEntry> entries = model_.crayons();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PaletteEntry& e = entries[i];
    auto* item = new QPushButton(q(e.name), list);
    item->setObjectName("crayonItem");
    QPixmap swatch(SWATCH_PX, SWATCH_PX);
    swatch.fill(QColor(q(e.hex)));
    item->setIcon(QIcon(swatch));
    item->setIconSize(QSize(SWATCH_PX, SWATCH_PX));
    item->setToolTip(q(e.name + " (" + e.hex + ")"));
    item->setCursor(Qt::PointingHandCursor);
    connect(item, &QPushButton::clicked, this, [this, e] {
      if (picked_) picked_(e);
      if (!model_.pinned()) closePopup();
    });
    grid->addWidget(item, static_cast<int>(i / 2), static_cast<int>(i % 2));
    crayonItems_.emplace_back(e, item);
  }
  scroll->setWidget(list);
  v->addWidget(scroll);
  connect(search_, &QLineEdit::textChanged, this, &ExtendedPaletteWindow::applySearch);
  return pane;
}

void ExtendedPaletteWindow::applySearch() {
  const std::string query = search_->text().toStdString();
  std::vector<PaletteEntry> all;
  all.reserve(crayonItems_.size());
  for (const auto& [entry, widget] : crayonItems_) all.push_back(entry);
  const std::vector<PaletteEntry> shown = ExtendedPaletteModel::filter(all, query);
  std::size_t next = 0;
  for (const auto& [entry, widget] : crayonItems_) {
    const bool match = next < shown.size() && shown[next] == entry;
    if (match) ++next;
    widget->setVisible(match);
  }
}

int ExtendedPaletteWindow::visibleCrayons() const {
  int n = 0;
  for (const auto& item : crayonItems_) n += item.second->isVisibleTo(tabs_) ? 1 : 0;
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
    old->deleteLater();
  }
  tabs_->addTab(buildCrayonPane(), "Crayola Colors");
  setFixedWidth(model_.storedWidth().value_or(DEFAULT_WIDTH));
  fitToContents();
  const QSize area = parentWidget() ? parentWidget()->size() : size();
  PopupPlace at;
  if (auto stored = model_.storedPosition()) at = *stored;
  else at = ExtendedPaletteModel::nearPointer(pointer.x(), pointer.y(), width(), height(), area.width(), area.height());
  show();
  placeAt(QPoint(at.left, at.top));
  resizeHandle_->setGeometry(width() - 6, 0, 6, height());
  resizeHandle_->raise();
  raise();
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
      resizeStartX_ = static_cast<int>(m->globalPosition().x());
      resizeStartW_ = width();
      return true;
    }
    if (event->type() == QEvent::MouseMove && resizing_) {
      const int w = std::clamp(resizeStartW_ + static_cast<int>(m->globalPosition().x()) - resizeStartX_,
                               ExtendedPaletteModel::MIN_WIDTH, ExtendedPaletteModel::MAX_WIDTH);
      setFixedWidth(w);
      resizeHandle_->setGeometry(w - 6, 0, 6, height());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && resizing_) {
      resizing_ = false;
      model_.storeWidth(width());
      return true;
    }
  }
  // Unpinned, the rest of the window takes no clicks until it closes.
  const QEvent::Type t = event->type();
  if (isVisible() && !model_.pinned() &&
      (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
       t == QEvent::ContextMenu)) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (target && !isInside(target, this) && isInside(target, parentWidget()) && !target->inherits("QMenu"))
      return true;
  }
  return FloatingPanel::eventFilter(watched, event);
}

}  // namespace tival
