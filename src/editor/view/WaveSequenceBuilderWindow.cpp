/*
 * Runs a step-by-valve table editor over the host window. Mouse events in the grid and keys that
 * reach the window both act on one WaveSequenceBuilder, which the window owns and the grid holds
 * by reference. Painting reads the values and the selection back from that builder, so an edit
 * shows only after an update. CSV text moves between the builder and disk through the file picker
 * and HostFS, and results are reported through Dialogs. The picker and alert callbacks check a
 * QPointer and isDismissed() before touching members, as the overlay can close first.
 */
#include "editor/view/WaveSequenceBuilderWindow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <exception>

#include "document/HostFS.h"
#include "ports/Dialogs.h"
#include "ports/FilePicker.h"

namespace tival {
namespace {

const QColor CYAN_MODULE(0x73, 0xFD, 0xFF);
const QColor GREEN_MODULE(0x73, 0xFA, 0x79);
const QColor ROW_EVEN(Qt::white);
const QColor ROW_ODD(0xF3, 0xF4, 0xF6);
const QColor GRID_LINE(0xD1, 0xD5, 0xDB);
const QColor OPEN_FILL(0x00, 0x96, 0xFF);
const QColor CLOSE_FILL(0xFF, 0x7E, 0x79);
const QColor SELECTED(0x3B, 0x82, 0xF6);
// The alpha of 38 out of 255 keeps this fill faint, because it is painted over the cell's value,
// which must stay readable.
const QColor SELECTED_FILL(0x3B, 0x82, 0xF6, 38);

const FileKind LOAD_KIND{"CSV Files", "csv", "Load CSV"};
const FileKind EXPORT_KIND{"CSV Files", "csv", "Export CSV"};

// The valves' modules alternate cyan and green: 0–6, 7–13, 14–20, 21–28,
// 29–35, 36–42, 43–49; a table of each module's last valve.
QColor moduleColour(int valve) {
  // The loop stops only at an entry not below the valve, so the valve must be at most 49. Valve 21
  // passes 6, 13 and 20 and stops at 28, which is module 3, an odd one, hence green.
  static constexpr int LAST_VALVE[] = {6, 13, 20, 28, 35, 42, 49};
  int module = 0;
  while (valve > LAST_VALVE[module]) ++module;
  return module % 2 ? GREEN_MODULE : CYAN_MODULE;
}

QFont cellFont(bool bold) {
  QFont f;
  f.setPixelSize(12);
  f.setBold(bold);
  return f;
}

}  // namespace

// --- The grid -----------------------------------------------------------------

WaveSequenceGridView::WaveSequenceGridView(WaveSequenceBuilder& builder, QWidget* parent)
    : QWidget(parent), builder_(builder), one_(QStringLiteral("1")), zero_(QStringLiteral("0")) {
  setObjectName("waveSequenceGrid");
  // Qt does not erase the background for this widget, so paintRow() and paintHeader() must between
  // them fill every exposed pixel. The fixed size below leaves no area outside the header and the
  // rows.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(WAVE_VALVE_COUNT * CELL_W, HEADER_H + WAVE_BUILDER_ROWS * CELL_H);
  for (QStaticText* t : {&one_, &zero_}) t->prepare(QTransform(), cellFont(false));
}

QRect WaveSequenceGridView::cellRect(WaveGridCell c) {
  return QRect(c.col * CELL_W, HEADER_H + c.row * CELL_H, CELL_W, CELL_H);
}

// The header band is tested where it is drawn, not at the widget's top. Scrolled down by 100 px, y
// below 124 is refused, and y 130 gives row (130 - 24) / 24 = 4. Negative x needs its own test
// because -5 / 28 truncates to column 0.
std::optional<WaveGridCell> WaveSequenceGridView::cellAt(QPoint pos) const {
  if (pos.y() < headerTop() + HEADER_H || pos.x() < 0) return std::nullopt;
  const WaveGridCell c{(pos.y() - HEADER_H) / CELL_H, pos.x() / CELL_W};
  if (c.row >= WAVE_BUILDER_ROWS || c.col >= WAVE_VALVE_COUNT) return std::nullopt;
  return c;
}

// Only the cells that meet the exposed rectangle are painted. An area that starts inside the
// header gives a negative or zero row, which the clamp turns into row 0.
void WaveSequenceGridView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect area = event->rect();
  const int firstCol = std::max(0, area.left() / CELL_W);
  const int lastCol = std::min(WAVE_VALVE_COUNT - 1, area.right() / CELL_W);
  const int firstRow = std::max(0, (area.top() - HEADER_H) / CELL_H);
  const int lastRow = std::min(WAVE_BUILDER_ROWS - 1, (area.bottom() - HEADER_H) / CELL_H);
  for (int row = firstRow; row <= lastRow; ++row) paintRow(p, row, firstCol, lastCol);
  // The header goes last so that it covers the rows scrolled beneath it. It also leaves a bold
  // font on the painter, which the rows' digits would otherwise pick up.
  if (area.top() < headerTop() + HEADER_H) paintHeader(p, firstCol, lastCol);
}

void WaveSequenceGridView::paintRow(QPainter& p, int row, int firstCol, int lastCol) const {
  const QRect first = cellRect({row, firstCol});
  // The band is filled once across all exposed columns, so a blank cell needs no fill of its own.
  p.fillRect(QRect(first.topLeft(), cellRect({row, lastCol}).bottomRight()), row % 2 ? ROW_ODD : ROW_EVEN);
  for (int col = firstCol; col <= lastCol; ++col) {
    const QRect r = cellRect({row, col});
    const char v = builder_.value({row, col});
    if (v == '1' || v == '0') {
      p.fillRect(r, v == '1' ? OPEN_FILL : CLOSE_FILL);
      p.setPen(v == '1' ? Qt::white : Qt::black);
      const QStaticText& text = v == '1' ? one_ : zero_;
      const QSizeF size = text.size();
      p.drawStaticText(QPointF(r.x() + (CELL_W - size.width()) / 2, r.y() + (CELL_H - size.height()) / 2), text);
    }
    p.setPen(GRID_LINE);
    // Each cell draws just its right and bottom edges. The left and top lines come from its
    // neighbours, which keeps shared borders one pixel wide.
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    if (builder_.isSelected({row, col})) {
      p.fillRect(r, SELECTED_FILL);
      p.setPen(QPen(SELECTED, 2));
      // Insetting by 1 keeps the 2 px pen inside the cell: in a 28 px width the outline runs from
      // 1 to 27 and its stroke from 0 to 28. Neighbouring cells therefore need no repaint for it.
      p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }
  }
}

void WaveSequenceGridView::paintHeader(QPainter& p, int firstCol, int lastCol) const {
  p.setFont(cellFont(true));
  const int top = headerTop();
  for (int col = firstCol; col <= lastCol; ++col) {
    const QRect r(col * CELL_W, top, CELL_W, HEADER_H);
    p.fillRect(r, moduleColour(col));
    p.setPen(GRID_LINE);
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, QString::number(col));
  }
}

void WaveSequenceGridView::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const std::optional<WaveGridCell> c = cellAt(event->position().toPoint());
  if (!c || event->button() != Qt::LeftButton) return;
  // The focus cell is kept apart from the builder's selection. Shift+click moves it too, so typing
  // goes to the cell clicked last, and clearing the selection leaves it in place.
  focus_ = *c;
  builder_.click(*c, event->modifiers() & Qt::ShiftModifier);
  // A click can change the selection far from the clicked cell, as a Shift rectangle does, so the
  // whole grid is repainted.
  update();
}

// Qt sends the second press of a double-click here instead of to mousePressEvent(). The first
// press has already set the focus cell and called click(), so this only cycles the value and
// repaints that one cell.
void WaveSequenceGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const std::optional<WaveGridCell> c = cellAt(event->position().toPoint());
  if (!c || event->button() != Qt::LeftButton) return;
  builder_.cycle(*c);
  update(cellRect(*c));
}

// --- The window ---------------------------------------------------------------

WaveSequenceBuilderWindow* WaveSequenceBuilderWindow::current(QWidget* window) {
  return WindowOverlay::openOver<WaveSequenceBuilderWindow>(window);
}

// When a builder is already open over the window, it keeps the picker, files, dialogs and clock it
// was made with, and the arguments of this call go unused.
WaveSequenceBuilderWindow* WaveSequenceBuilderWindow::open(QWidget* window, FilePicker& picker, HostFS& files,
                                                           Dialogs& dialogs, Clock nowMs) {
  WaveSequenceBuilderWindow* w = current(window);
  if (!w) {
    if (!nowMs) nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    w = new WaveSequenceBuilderWindow(window, picker, files, dialogs, std::move(nowMs));
  }
  w->show();
  w->raise();
  // The buttons and the scroll area refuse focus, so the grid is given it here. It has no key
  // handler, and its keys travel up through its parents to keyPressEvent() of this window.
  w->grid_->setFocus();
  return w;
}

// The order matters: the builder is opened before the grid that refers to it is made, and panel_
// is set before addButton() and buildInstructions(), which parent their widgets to it.
// placePanel() comes after all of that because it sets the panel's geometry.
WaveSequenceBuilderWindow::WaveSequenceBuilderWindow(QWidget* window, FilePicker& picker, HostFS& files,
                                                     Dialogs& dialogs, Clock nowMs)
    : WindowOverlay(window, 0.5), picker_(picker), files_(files), dialogs_(dialogs), nowMs_(std::move(nowMs)) {
  setObjectName("waveSequenceBuilder");
  builder_.open();

  panel_ = new QWidget(this);
  panel_->setObjectName("waveSequenceBuilderPanel");
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(
      "#waveSequenceBuilderPanel{background:white;border-radius:8px;}"
      "QLabel{color:#111827;}"
      "QLabel#waveSequenceBuilderTitle{font-size:18px;font-weight:bold;}"
      "QPushButton{color:white;background:#3b82f6;border:none;border-radius:4px;padding:6px 14px;}"
      "QPushButton#waveSequenceClose{background:#6b7280;}"
      "QScrollArea{border:1px solid #d1d5db;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);

  auto* top = new QHBoxLayout();
  auto* title = new QLabel(QStringLiteral("Wave Sequence Builder"), panel_);
  title->setObjectName("waveSequenceBuilderTitle");
  top->addWidget(title);
  top->addStretch(1);
  load_ = addButton(QStringLiteral("Load CSV"), "waveSequenceLoad");
  export_ = addButton(QStringLiteral("Export CSV"), "waveSequenceExport");
  close_ = addButton(QStringLiteral("Close"), "waveSequenceClose");
  for (QPushButton* b : {load_, export_, close_}) top->addWidget(b);
  connect(load_, &QPushButton::clicked, this, &WaveSequenceBuilderWindow::loadCsv);
  connect(export_, &QPushButton::clicked, this, &WaveSequenceBuilderWindow::exportCsv);
  connect(close_, &QPushButton::clicked, this, &WaveSequenceBuilderWindow::closeWindow);
  layout->addLayout(top);

  auto* body = new QHBoxLayout();
  body->setSpacing(16);
  scroll_ = new QScrollArea(panel_);
  scroll_->setObjectName("waveSequenceScroll");
  scroll_->setFocusPolicy(Qt::NoFocus);
  grid_ = new WaveSequenceGridView(builder_, scroll_);
  // The scroll area takes ownership and moves the grid by changing its position inside the
  // viewport. headerTop() depends on this: scrolled down by 240 px, y() is -240 and the header is
  // drawn at 240.
  scroll_->setWidget(grid_);
  // The header row is drawn at the view's top edge, so it moves with every
  // vertical scroll.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, grid_, qOverload<>(&QWidget::update));
  body->addWidget(scroll_, 1);
  body->addWidget(buildInstructions());
  layout->addLayout(body, 1);
  setPanel(panel_);
  placePanel();
}

QPushButton* WaveSequenceBuilderWindow::addButton(const QString& text, const char* objectName) {
  auto* b = new QPushButton(text, panel_);
  b->setObjectName(objectName);
  b->setFocusPolicy(Qt::NoFocus);  // the keys stay with the grid
  b->setAutoDefault(false);
  return b;
}

QWidget* WaveSequenceBuilderWindow::buildInstructions() {
#ifdef Q_OS_MACOS
  // Qt's standard copy, cut and paste sequences use Cmd on macOS, so the text names the key that
  // keyPressEvent() really matches there.
  const QString mod = QStringLiteral("Cmd");
#else
  const QString mod = QStringLiteral("Ctrl");
#endif
  auto* text = new QLabel(panel_);
  text->setObjectName("waveSequenceInstructions");
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  text->setFixedWidth(280);
  text->setText(QStringLiteral("<p>Control valves by entering:</p>"
                               "<p><b>1</b> turns the valve on<br>"
                               "<b>0</b> turns the valve off<br>"
                               "<b>Blank</b> means no change</p>"
                               "<p>Click a cell to select it, Shift+click to select a rectangle; "
                               "double-click cycles 1, 0 and blank.<br>"
                               "%1+C copies, %1+X cuts, %1+V pastes at the selection.<br>"
                               "Delete or Backspace clears; Escape clears the selection.</p>"
                               "<p>Valves remain in their current state until changed.</p>"
                               "<p>To use the sequence, click Export CSV and enter a file name. Then, go to Wave "
                               "Builder and select Import Sequence. Choose the desired file and apply it to the "
                               "timeline.</p>")
                    .arg(mod));
  return text;
}

// The panel keeps a 20 px margin on each side until it reaches its preferred size. A 1000 × 700
// window gives at most 960 × 660. The 320 × 240 minimum wins over the margin, so in a 300 px wide
// window the panel is 320 wide and overhangs. The 280 is the fixed width of the instructions.
void WaveSequenceBuilderWindow::placePanel() {
  const QRect area = rect();
  const int preferredW = WAVE_VALVE_COUNT * WaveSequenceGridView::CELL_W + 280 + 80;
  const QSize size(std::min(area.width() - 40, preferredW), std::min(area.height() - 40, 760));
  QRect r(QPoint(), size.expandedTo(QSize(320, 240)));
  r.moveCenter(rect().center());
  panel_->setGeometry(r);
}

void WaveSequenceBuilderWindow::closeWindow() { dismiss(); }

// No key reaches the builder after this: the overlay is deleted.
void WaveSequenceBuilderWindow::dismissed() { builder_.close(); }

void WaveSequenceBuilderWindow::changed() { grid_->update(); }

void WaveSequenceBuilderWindow::tell(const std::string& message) {
  // The alert may be closed after the window has been dismissed or deleted. The QPointer covers
  // deletion, and isDismissed() covers the time between dismissal and deletion.
  QPointer<WaveSequenceBuilderWindow> self(this);
  dialogs_.customAlert(message, [self] {
    if (self && !self->isDismissed()) self->grid_->setFocus();
  });
}

// --- Files ------------------------------------------------------------------------

void WaveSequenceBuilderWindow::loadCsv() {
  QPointer<WaveSequenceBuilderWindow> self(this);
  picker_.openFile(LOAD_KIND, [self](std::optional<std::string> path) {
    if (self && !self->isDismissed() && path) self->loadFrom(*path);
  });
}

// The grid is replaced only after both reading and parsing succeed. Each failure returns with its
// own message before setGrid(), so the user's current entries survive a bad file.
void WaveSequenceBuilderWindow::loadFrom(const std::string& path) {
  std::string error;
  const std::optional<std::string> text = files_.readText(path, MAX_WAVE_CSV_BYTES, &error);
  if (!text) return tell("Error loading file: " + error);
  WaveBuilderLoad load;
  try {
    load = loadWaveBuilderCsv(*text);
  } catch (const std::exception& e) {  // out of memory on a huge file
    return tell(std::string("Error parsing CSV: ") + e.what());
  }
  if (!load.grid) return tell(load.error);
  builder_.setGrid(*load.grid);
  changed();
  tell("CSV loaded successfully!");
}

void WaveSequenceBuilderWindow::exportCsv() {
  QPointer<WaveSequenceBuilderWindow> self(this);
  // The clock value makes successive suggested names differ: a reading of 5000 suggests
  // Wave_Sequence_5000.csv.
  const std::string name = "Wave_Sequence_" + std::to_string(nowMs_()) + ".csv";
  picker_.saveFile(EXPORT_KIND, name, [self](std::optional<std::string> path) {
    if (self && !self->isDismissed() && path) self->exportTo(*path);
  });
}

void WaveSequenceBuilderWindow::exportTo(const std::string& path) {
  std::string error;
  // The CSV text is produced here, once a path has been chosen, so the file holds the grid as it
  // stands at that moment.
  if (!files_.writeText(path, builder_.csv(), &error)) return tell("Error exporting CSV: " + error);
  tell("Wave sequence exported to:\n" + path);
}

// --- Input ------------------------------------------------------------------------

void WaveSequenceBuilderWindow::typeIntoFocusCell(char entry) {
  // Before the first click there is no focus cell and the key does nothing. Otherwise the repaint
  // depends on the builder's answer, so a character it refuses costs none.
  const std::optional<WaveGridCell> c = grid_->focusCell();
  if (c && builder_.type(*c, entry)) changed();
}

void WaveSequenceBuilderWindow::keyPressEvent(QKeyEvent* event) {
  // Accepting comes first because every branch below may return early.
  event->accept();  // keys stop here: the window's shortcuts never see them
  if (event->matches(QKeySequence::Copy)) return builder_.copy();
  if (event->matches(QKeySequence::Cut)) {
    builder_.cut();
    return changed();
  }
  if (event->matches(QKeySequence::Paste)) {
    builder_.paste();
    return changed();
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape works in two stages: with a selection it only clears that, and a further press
      // closes the window.
      if (!builder_.selection()) return closeWindow();
      builder_.clearSelection();
      return changed();
    case Qt::Key_Delete:
    case Qt::Key_Backspace: {
      // As in a one-character field: a cell holding a value clears itself;
      // on an empty cell the key clears the selection.
      const std::optional<WaveGridCell> c = grid_->focusCell();
      // The test is for a nonzero char, and the character '0' is nonzero, so a cell that turns its
      // valve off counts as filled. Only a blank cell, stored as 0, falls through to the
      // selection.
      if (c && builder_.value(*c)) return typeIntoFocusCell(0);
      builder_.deleteSelection();
      return changed();
    }
    default: break;
  }
  // A printable character is typed (the builder refuses all but 1 and 0).
  const QString text = event->text();
  // Text of any other length becomes 0 and fails the range test, which also drops space, Enter and
  // Delete. Shift and the keypad modifier are not excluded, so keypad digits type as well. The
  // accepted range is ASCII, so the cast to char loses nothing.
  const char16_t ch = text.size() == 1 ? text[0].unicode() : 0;
  if (ch > 0x20 && ch < 0x7F && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
    typeIntoFocusCell(static_cast<char>(ch));
}

}  // namespace tival
