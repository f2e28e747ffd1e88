/*
 * Shows two small panels over the editor: one with the debug text of the previewed column, the
 * other with the water rows now active. Both read their text from the shared ColumnPreview in
 * refresh(), which returns at once while the panel is hidden, so a panel has to be shown first and
 * refreshed after. The debug panel follows its parent's size through an event filter, while the
 * palette depends on its host calling hostResized(). Moves reported to the palette are saved in
 * the settings as JSON, and storedPosition() reads them back.
 */
#include "editor/view/IndicatorPanels.h"

#include <QEvent>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "editor/ColumnPreview.h"
#include "ports/Scheduler.h"
#include "ports/SettingsStore.h"
#include "util/Json.h"

namespace tival {

namespace {
constexpr int DEBUG_PANEL_WIDTH = 520;
constexpr int DEBUG_PANEL_BOTTOM_GAP = 40;
}  // namespace

// --- Debug panel ---------------------------------------------------------------------

DebugPanel::DebugPanel(ColumnPreview& preview, std::function<void(int)> renderColumn, QWidget* parent)
    : QFrame(parent), preview_(preview), renderColumn_(std::move(renderColumn)) {
  setObjectName("debugPanel");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#debugPanel{background:rgba(0,0,0,0.85);border:1px solid #555;border-radius:6px;}"
                "QLabel{color:#ddd;font:12px monospace;}");
  setCursor(Qt::PointingHandCursor);
  setToolTip(tr("Click to preview this column again"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 8);
  layout->setSpacing(2);
  auto* title = new QLabel(tr("Cell Click Debug:"), this);
  title->setStyleSheet("font-weight:bold;color:#fff;");
  column_ = new QLabel(this);
  time_ = new QLabel(this);
  auto* caption = new QLabel(tr("CTL Commands:"), this);
  commands_ = new QLabel(this);
  commands_->setWordWrap(true);
  for (QLabel* l : {title, column_, time_, caption, commands_}) layout->addWidget(l);
  setFixedWidth(DEBUG_PANEL_WIDTH);
  // The parent's resize events pass through eventFilter() below, so the panel is placed again
  // without the parent having to call it.
  if (parent) parent->installEventFilter(this);
  hide();
}

QString DebugPanel::columnText() const { return column_->text(); }
QString DebugPanel::timeText() const { return time_->text(); }
QString DebugPanel::commandsText() const { return commands_->text(); }

void DebugPanel::refresh() {
  if (isHidden()) return;
  const int col = preview_.debugColumn();
  column_->setText(tr("Column: %1").arg(col));
  time_->setText(tr("Time: %1").arg(QString::fromStdString(ColumnPreview::debugTimeText(col))));
  const std::string& cmds = preview_.debugCommands();
  // The empty case is recognised by its exact wording. If the sentence changes where it is
  // produced, the text turns blue instead of grey.
  const bool none = cmds == "No CTL commands at this time";
  commands_->setStyleSheet(none ? "color:#888;" : "color:#aaf;");
  commands_->setText(QString::fromStdString(cmds));
  // The new text may wrap to another height, and place() works from the panel's current size, so
  // the size has to be settled first.
  adjustSize();
  place();
}

// The panel becomes visible before refresh(), which would otherwise return early and leave the old
// text standing.
void DebugPanel::setShown(bool on) {
  setVisible(on);
  if (on) {
    raise();
    refresh();
  }
}

void DebugPanel::place() {
  if (!parentWidget()) return;
  const QSize area = parentWidget()->size();
  // Centred, with the gap below: a 520 by 100 panel in a 1000 by 700 parent lands at x = (1000 -
  // 520) / 2 = 240 and y = 700 - 100 - 40 = 560. In a parent 400 wide x is -60, so both sides are
  // cut equally.
  move((area.width() - width()) / 2, area.height() - height() - DEBUG_PANEL_BOTTOM_GAP);
}

void DebugPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && renderColumn_) renderColumn_(preview_.debugColumn());
  QFrame::mousePressEvent(event);
}

bool DebugPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only the position depends on the parent's size, so the text is not rebuilt. The event is
  // passed on and the parent still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) place();
  return QFrame::eventFilter(watched, event);
}

// --- Active water palette -------------------------------------------------------------

ActiveWaterPalette::ActiveWaterPalette(ColumnPreview& preview, SettingsStore& settings, Scheduler& scheduler,
                                       std::function<int()> currentColumn, QWidget* parent)
    : FloatingPanel(QString::fromUtf8("\xF0\x9F\x92\xA7 Active Water"), true, parent),
      preview_(preview),
      settings_(settings),
      scheduler_(scheduler),
      currentColumn_(std::move(currentColumn)) {
  setObjectName("activeWaterPalette");
  setStyleSheet("#activeWaterPalette{background:#1e1e1e;border:1px solid #555;border-radius:6px;}"
                "#floatingPanelHeader{background:#2b2b2b;border-top-left-radius:6px;border-top-right-radius:6px;}"
                "#floatingPanelTitle{color:#fff;font-weight:bold;}"
                "#floatingPanelClose{color:#ddd;background:transparent;border:none;font-size:15px;}"
                "QLabel{color:#ddd;font-size:12px;}");
  setMinimumWidth(220);
  list_ = new QLabel(this);
  list_->setTextFormat(Qt::RichText);
  list_->setText("<span style='color:#aaa'>No water elements active</span>");
  bodyLayout()->addWidget(list_);
  connect(this, &FloatingPanel::closeRequested, this, [this] { hide(); });
  setOnMoved([this](QPoint p) {
    settings_.set(POSITION_KEY, Json{{"x", p.x()}, {"y", p.y()}}.dump());
  });
}

// The pending callback captures `this`, so it must not outlive the palette.
ActiveWaterPalette::~ActiveWaterPalette() { scheduler_.cancel(resizeTimer_); }

void ActiveWaterPalette::toggle() {
  if (!isHidden()) {
    hide();
    return;
  }
  show();
  // Opening uses the fixed spot; the stored position is applied only from hostResized().
  placeAt(QPoint(SHOW_LEFT, SHOW_TOP));
  // refresh() draws only what the preview last computed, so the list is worked out for the current
  // column first. Without a callback column 0 is used.
  preview_.updateWaterLevelsDisplay(currentColumn_ ? currentColumn_() : 0);
  refresh();
}

QString ActiveWaterPalette::listText() const { return list_->text(); }

void ActiveWaterPalette::refresh() {
  if (isHidden()) return;
  const ActiveWaterList& list = preview_.activeWater();
  if (list.lines.empty()) {
    list_->setText("<span style='color:#aaa'>No water elements active</span>");
  } else {
    QString html;
    for (const ActiveWaterLine& line : list.lines) {
      // The label shows rich text, so a "<" in a row's text would be read as markup unless
      // escaped.
      const QString text = QString::fromStdString(line.text).toHtmlEscaped();
      html += line.setHere ? "<div style='color:#FFD700;font-weight:bold'>" + text + "</div>" : "<div>" + text + "</div>";
    }
    if (list.sweepLine) {
      html += "<hr style='border:none;border-top:1px solid #444'/>"
              "<div style='color:#8AB4F8'><b>\xF0\x9F\x94\x84 Sweep Controls:</b><br/>" +
              QString::fromStdString(*list.sweepLine).toHtmlEscaped() + "</div>";
    }
    list_->setText(html);
  }
  // Resized now, not at the next layout pass, so a drag or a placement
  // right after clamps the size the palette really has.
  fitToContents();
}

std::optional<QPoint> ActiveWaterPalette::storedPosition() const {
  const auto text = settings_.get(POSITION_KEY);
  if (!text) return std::nullopt;
  // Parsing runs without exceptions: malformed text gives a value that is not an object, and the
  // next check turns it into "no position". Fractions are cut, so 12.7 becomes 12.
  const Json j = Json::parse(*text, nullptr, false);
  if (!j.is_object() || !j.contains("x") || !j.contains("y") || !j["x"].is_number() || !j["y"].is_number())
    return std::nullopt;
  return QPoint(static_cast<int>(j["x"].get<double>()), static_cast<int>(j["y"].get<double>()));
}

void ActiveWaterPalette::applyStoredPosition() {
  if (auto p = storedPosition()) placeAt(*p);
}

void ActiveWaterPalette::hostResized() {
  if (isHidden()) return;
  // Each resize restarts the wait, so resizes at 0, 50 and 90 ms lead to one placement at about
  // 190 ms. The palette may be closed meanwhile, hence the second check in the callback.
  scheduler_.cancel(resizeTimer_);
  resizeTimer_ = scheduler_.singleShot(RESIZE_DELAY_MS, [this] {
    if (!isHidden()) applyStoredPosition();
  });
}

}  // namespace tival
