/*
 * Runs the floating colour panel: swatch tiles, harmony colours, a start and an end chip with a
 * gradient bar, brightness, hex field and the buttons that paint. Mouse and field handlers change
 * the model, then call refresh(), which copies the model's values back into the widgets. Fills,
 * fades and gradients go to ColourOps instead. The eyedropper flag lives in the shared State, and
 * eyedropperChanged tells listeners about it. The build methods must run before applyScale() and
 * refresh(), since both reach into the widgets they create.
 */
#include "colour/view/PaletteWindow.h"

#include <QCursor>
#include "colour/view/ExtendedPaletteWindow.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "document/State.h"
#include "editor/ColourOps.h"

namespace tival {
namespace {
// The BASE_ sizes are pixels at a scale of 1; applyScale() multiplies them by the model's scale.
constexpr int BASE_WIDTH = 260;
constexpr int BASE_TILE_W = 26;
constexpr int BASE_TILE_H = 20;
constexpr int BASE_SPACING = 4;
constexpr int BASE_FONT_PX = 11;
constexpr int FIRST_PLACE_MARGIN_PX = 24;  // from the window's right edge
constexpr int VISIBLE_TILE_ROWS = 3;
constexpr int HARMONY_TILE_PX = 32;
const QColor BLANK_FILL("#2b2b2b");
const QColor ARMED_RING("#1E90FF");
const char* EYEDROPPER_ON_STYLE = "QPushButton { background: #005493; color: white; }";
}  // namespace

namespace palette_detail {


// A colour square: a tile, a gradient chip or the current-colour chip.
// Left click, right click and drops are handed to callbacks; a draggable
// swatch carries its colour as text.
class ColorSwatch : public QWidget {
 public:
  // Starts grey, unarmed, not draggable and with no callbacks set; an unset callback is simply not
  // called.
  explicit ColorSwatch(QWidget* parent) : QWidget(parent) {}

  std::function<void()> onClick;
  // With this set, a shift-click does not reach onClick; without it, a shift-click counts as a
  // plain click.
  std::function<void()> onShiftClick;  // instead of onClick when set
  std::function<void()> onRightClick;
  std::function<void(const QString&)> onDrop;

  void setColor(const QString& colour) {
    // refresh() sets the colour of each tile after any change, so an unchanged one returns here
    // and costs no repaint. A blank or gradient tile goes on even if its stored colour is the
    // same, because it looks different.
    if (!blank_ && !gradientEnd_.isValid() && color_ == QColor(colour)) return;
    blank_ = false;
    // An invalid end colour is what marks a swatch as plain; paintEvent() tests for it.
    gradientEnd_ = QColor();
    color_ = QColor(colour);
    update();
  }
  // A gradient tile: a left-to-right blend; its colour is the start.
  void setGradient(const QString& start, const QString& end) {
    if (!blank_ && color_ == QColor(start) && gradientEnd_ == QColor(end)) return;
    blank_ = false;
    color_ = QColor(start);
    gradientEnd_ = QColor(end);
    update();
  }
  // Changes the look and stops drags but keeps the old colour; color() still returns it, so
  // callers should ask isBlank() as well.
  void setBlank() {
    if (!blank_) {
      blank_ = true;
      update();
    }
  }
  void setArmed(bool armed) {
    if (armed_ != armed) {
      armed_ = armed;
      update();
    }
  }
  bool isArmed() const { return armed_; }
  QColor color() const { return color_; }
  bool isBlank() const { return blank_; }
  void setDraggable(bool on) { draggable_ = on; }
  void setDropTarget(bool on) { setAcceptDrops(on); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // One pixel smaller each way, because a 1 px pen draws the right and bottom lines just beyond
    // the rectangle. In a 26 px wide tile the lines fall on columns 0 and 25.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (blank_) {
      p.fillRect(r, BLANK_FILL);
      p.setPen(QPen(QColor("#808080"), 1, Qt::DashLine));
      p.drawRect(r);
      return;
    }
    if (gradientEnd_.isValid()) {
      QLinearGradient blend(r.topLeft(), r.topRight());
      blend.setColorAt(0, color_);
      blend.setColorAt(1, gradientEnd_);
      p.fillRect(r, blend);
    } else {
      p.fillRect(r, color_);
    }
    p.setPen(QPen(armed_ ? ARMED_RING : QColor("#444444"), armed_ ? 2 : 1));
    // The ring is 2 px wide and centred on its line, so left and top move in by 1. In a 26 px tile
    // the lines run at x = 1 and x = 25 and cover 0 to 2 and 24 to 26, which stays inside the
    // widget.
    p.drawRect(armed_ ? r.adjusted(1, 1, 0, 0) : r);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The right button acts on the press, the left one on the release, since a left press may
    // still turn into a drag.
    if (e->button() == Qt::RightButton) {
      if (onRightClick) onRightClick();
      e->accept();
      return;
    }
    if (e->button() == Qt::LeftButton) pressPos_ = e->position().toPoint();
    // Any other button clears the flag, so a middle press in between cancels the pending click.
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressed_ || !draggable_ || blank_) return;
    // Until the pointer has travelled the system's drag distance the press still counts as a
    // click, so a slightly shaky click is not lost.
    if ((e->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag begins, so that a release afterwards is not taken for a click as
    // well.
    pressed_ = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // Carries the colour as text in the form "#RRGGBB". For a gradient tile that is the start
    // colour.
    mime->setText(color_.name(QColor::HexRgb).toUpper());
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Worked out before pressed_ is reset. The release must fall inside the swatch, so moving off
    // it before letting go cancels the click.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click && onShiftClick && (e->modifiers() & Qt::ShiftModifier)) onShiftClick();
    else if (click && onClick) onClick();
  }
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }  // no system menu
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasText()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (e->mimeData()->hasText()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!e->mimeData()->hasText()) return;
    e->acceptProposedAction();
    // The text goes on as it is, apart from trimming; whether it is a usable colour is for the
    // callback to decide.
    if (onDrop) onDrop(e->mimeData()->text().trimmed());
  }

 private:
  QColor color_{"#777777"};
  QColor gradientEnd_;  // valid for a gradient tile
  bool blank_ = false;
  bool armed_ = false;
  bool draggable_ = false;
  bool pressed_ = false;
  QPoint pressPos_;
};

// The gradient preview: a left-to-right blend between the chips' colours.
class GradientBar : public QWidget {
 public:
  explicit GradientBar(QWidget* parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }
  std::function<void()> onClick;
  std::function<void()> onShiftClick;  // instead of onClick when set
  std::function<void()> onRightClick;

  void setEnds(const QString& from, const QString& to) {
    // Skips the repaint when both ends are unchanged, as refresh() calls this after each action.
    if (from_ == from && to_ == to) return;
    from_ = from;
    to_ = to;
    update();
  }
  QString from() const { return from_; }
  QString to() const { return to_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(from_));
    g.setColorAt(1, QColor(to_));
    p.fillRect(rect(), g);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Accepting the press keeps it from passing on to the panel beneath and brings the matching
    // release to this widget.
    e->accept();
    if (e->button() == Qt::RightButton && onRightClick) onRightClick();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) onClick();
  }
  void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }

 private:
  QString from_{"#777777"};
  QString to_{"#BBBBBB"};
};

}  // namespace palette_detail

using palette_detail::ColorSwatch;
using palette_detail::GradientBar;

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
// Rounds to the nearest pixel, halves away from zero: the 11 px font at a scale of 1.5 is 16.5 and
// becomes 17.
int scaled(int px, double scale) { return static_cast<int>(std::lround(px * scale)); }
}  // namespace

PaletteWindow::PaletteWindow(State& state, SettingsStore& settings, ColourOps& ops, QWidget* parent)
    : FloatingPanel("Current Color", false, parent),
      state_(state),
      settings_(settings),
      ops_(ops),
      model_(state, settings) {
  setObjectName("paletteWin");
  // A dark tool window like the other floating panels.
  setStyleSheet(
      "#paletteWin{background:#1e1e1e;border:1px solid #555;border-radius:6px;}"
      "#floatingPanelHeader{background:#2b2b2b;border-top-left-radius:6px;border-top-right-radius:6px;}"
      "#floatingPanelTitle{color:#fff;font-weight:bold;}"
      "QLabel{color:#ddd;}"
      "QScrollArea,QScrollArea>QWidget>QWidget{background:#1e1e1e;border:none;}"
      "QPushButton{color:#e2e8f0;background:#374151;border:1px solid #4b5563;border-radius:4px;padding:2px 6px;}"
      "QPushButton:hover{background:#4b5563;} QPushButton:disabled{color:#6b7280;}"
      "QLineEdit,QSpinBox{color:#e2e8f0;background:#111827;border:1px solid #4b5563;border-radius:3px;}");
  // The call order is also the layout order: below the header come tiles, harmony, gradient row
  // and buttons, top to bottom.
  buildHeader();
  buildTiles();
  buildHarmony();
  buildGradientRow();
  buildButtons();
  // Connected before the panel is first shown, so each move reported by the base class reaches the
  // stored position.
  setOnMoved([this](QPoint p) { model_.storePosition({p.x(), p.y()}); });
  applyScale();
  refresh();
  hide();
}

PaletteWindow::~PaletteWindow() = default;

void PaletteWindow::buildHeader() {
  currentChip_ = new ColorSwatch(headerWidget());
  currentChip_->setObjectName("paletteCurrentChip");
  currentChip_->setFixedSize(20, 20);
  currentChip_->setDraggable(true);
  currentChip_->setCursor(Qt::PointingHandCursor);
  currentChip_->onClick = [this] {
    model_.clickCurrentChip();
    refresh();
  };
  // Index 0 puts the chip at the left end of the header; the small buttons are appended after what
  // is already there.
  headerLayout()->insertWidget(0, currentChip_);

  auto smallButton = [this](const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, headerWidget());
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setFixedSize(22, 20);
    b->setCursor(Qt::ArrowCursor);
    headerLayout()->addWidget(b);
    return b;
  };
  eyedropper_ = smallButton("paletteEyedropper", QString::fromUtf8("\xF0\x9F\x92\xA7"), "Pick Color from Cell");
  connect(eyedropper_, &QPushButton::clicked, this, [this] {
    model_.toggleEyedropper();
    refresh();
    // Emitted last, when the model and the button already show the new state. The value is read
    // from State, not worked out here, so listeners hear what the model actually set.
    emit eyedropperChanged(state_.eyedropperActive);
  });
  sizeButton_ = smallButton("paletteSize", QString::fromUtf8("\xE2\xA4\xA2"), q(model_.sizeTooltip()));
  connect(sizeButton_, &QPushButton::clicked, this, [this] {
    model_.cycleSize();
    // The new scale has to be applied to the widgets by hand; refresh() updates contents and
    // tooltips but not sizes.
    applyScale();
    refresh();
  });
  extendedButton_ = smallButton("paletteExtended", QString::fromUtf8("\xE2\x8A\x9E"), "Extended Palette");
  connect(extendedButton_, &QPushButton::clicked, this, [this] { openExtended(); });
}

void PaletteWindow::buildTiles() {
  tileScroll_ = new QScrollArea(this);
  tileScroll_->setObjectName("paletteTiles");
  tileScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tileScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  tileScroll_->setFrameShape(QFrame::NoFrame);
  tileGrid_ = new QWidget;
  auto* grid = new QGridLayout(tileGrid_);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < PaletteModel::TILE_COUNT; ++i) {
    auto* tile = new ColorSwatch(tileGrid_);
    tile->setObjectName(QString("paletteTile%1").arg(i));
    tile->setCursor(Qt::PointingHandCursor);
    // Read once at construction: refresh() does not set it again, so a tile stays draggable or not
    // for the life of the panel.
    tile->setDraggable(model_.isSwatchLocked(i));
    tile->onClick = [this, i] {
      model_.clickTile(i);
      refresh();
    };
    tile->onShiftClick = [this] { openExtended(); };
    tile->onRightClick = [this, i] {
      model_.rightClickTile(i);
      refresh();
    };
    // Tiles fill the grid row by row, the quotient giving the row and the remainder the column.
    grid->addWidget(tile, i / PaletteModel::TILE_COLUMNS, i % PaletteModel::TILE_COLUMNS);
    // Position in tiles_ equals the model's tile index, which refresh() relies on.
    tiles_.push_back(tile);
  }
  tileScroll_->setWidget(tileGrid_);
  bodyLayout()->addWidget(tileScroll_);
}

void PaletteWindow::buildGradientRow() {
  auto* row = new QHBoxLayout;
  // Both chips share this code and differ in the Chip value captured by each handler, so a change
  // here affects start and end alike.
  auto makeChip = [this](const char* name, PaletteModel::Chip which) {
    auto* chip = new ColorSwatch(this);
    chip->setObjectName(name);
    chip->setDropTarget(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->onClick = [this, which] {
      model_.armChip(which);
      refresh();
    };
    chip->onRightClick = [this, which] {
      model_.emptyChip(which);
      refresh();
    };
    // The dropped text goes to the model, which decides what the chip becomes; refresh() then
    // shows the result, whether or not it changed.
    chip->onDrop = [this, which](const QString& text) {
      model_.dropOnChip(which, text.toStdString());
      refresh();
    };
    return chip;
  };
  startChip_ = makeChip("paletteStartChip", PaletteModel::Chip::Start);
  endChip_ = makeChip("paletteEndChip", PaletteModel::Chip::End);
  bar_ = new GradientBar(this);
  bar_->setObjectName("paletteGradientBar");
  bar_->onClick = [this] {
    // The gradient is applied first, from the chips as they stand at the click, and then kept as a
    // tile.
    applyGradient();
    model_.storeGradientTile();
    refresh();
  };
  bar_->onRightClick = [this] {
    model_.swapChips(false);
    refresh();
  };
  row->addWidget(startChip_);
  // The stretch factor gives the bar all the width the two fixed-size chips leave over.
  row->addWidget(bar_, 1);
  row->addWidget(endChip_);
  bodyLayout()->addLayout(row);
}

void PaletteWindow::buildHarmony() {
  harmony_ = new QWidget(this);
  harmony_->setObjectName("paletteHarmony");
  auto* v = new QVBoxLayout(harmony_);
  v->setContentsMargins(0, 4, 0, 4);
  v->addWidget(new QLabel("Complementary Colors:", harmony_));
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  // refresh() uses the model's harmony index on harmonyTiles_, so there must be at least as many
  // tiles here as the model returns colours.
  for (int i = 0; i < 6; ++i) {
    auto* tile = new ColorSwatch(harmony_);
    tile->setObjectName(QString("paletteHarmony%1").arg(i));
    tile->setFixedSize(HARMONY_TILE_PX, HARMONY_TILE_PX);
    tile->setCursor(Qt::PointingHandCursor);
    tile->onClick = [this, i] {
      model_.clickHarmony(i);
      refresh();
    };
    row->addWidget(tile);
    harmonyTiles_.push_back(tile);
  }
  row->addStretch(1);
  v->addLayout(row);
  // Hidden explicitly, because refresh() tests isHidden() to tell whether the panel's height has
  // to change.
  harmony_->hide();
  bodyLayout()->addWidget(harmony_);
}

void PaletteWindow::buildButtons() {
  auto addButton = [this](QHBoxLayout* line, const char* text, std::function<void()> action) {
    auto* b = new QPushButton(text, this);
    connect(b, &QPushButton::clicked, this, std::move(action));
    line->addWidget(b);
    // Kept in creation order; the Hide button is added to the same list further down.
    buttons_.push_back(b);
  };
  auto* line1 = new QHBoxLayout;
  addButton(line1, "Grd.", [this] { applyGradient(); });
  addButton(line1, "Fill", [this] { fill(); });
  addButton(line1, "Swap", [this] {
    model_.swapChips(true);
    refresh();
  });
  bodyLayout()->addLayout(line1);
  auto* line2 = new QHBoxLayout;
  addButton(line2, "Fade Up", [this] { applyFadeUp(); });
  addButton(line2, "Fade Down", [this] { applyFadeDown(); });
  bodyLayout()->addLayout(line2);

  auto* line3 = new QHBoxLayout;
  line3->addWidget(new QLabel("Brightness", this));
  brightness_ = new QSlider(Qt::Horizontal, this);
  brightness_->setObjectName("paletteBrightness");
  brightness_->setRange(0, 100);
  brightnessBox_ = new QSpinBox(this);
  brightnessBox_->setObjectName("paletteBrightnessBox");
  brightnessBox_->setRange(0, 100);
  line3->addWidget(brightness_, 1);
  line3->addWidget(brightnessBox_);
  bodyLayout()->addLayout(line3);
  // Slider and box share this handler. Either one sets the model, and refresh() then copies the
  // value to both with their signals blocked, so moving one carries the other along without a
  // loop.
  auto onBrightness = [this](int v) {
    model_.setBrightness(v);
    refresh();
  };
  connect(brightness_, &QSlider::valueChanged, this, onBrightness);
  connect(brightnessBox_, &QSpinBox::valueChanged, this, onBrightness);

  auto* line4 = new QHBoxLayout;
  line4->addWidget(new QLabel("HEX", this));
  hexField_ = new QLineEdit(this);
  hexField_->setObjectName("paletteHex");
  hexField_->setMaxLength(6);
  hexField_->setPlaceholderText("FFFFFF");
  line4->addWidget(hexField_, 1);
  bodyLayout()->addLayout(line4);
  // textEdited fires for the user's typing but not for setText(), so refresh() can write to the
  // field without coming back here.
  connect(hexField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    model_.setHexFieldText(text.toStdString());
    refresh();
  });

  auto* hideButton = new QPushButton("Hide", this);
  connect(hideButton, &QPushButton::clicked, this, &QWidget::hide);
  buttons_.push_back(hideButton);
  bodyLayout()->addWidget(hideButton);
}

void PaletteWindow::applyScale() {
  const double s = model_.scale();
  const int tileW = scaled(BASE_TILE_W, s), tileH = scaled(BASE_TILE_H, s), gap = scaled(BASE_SPACING, s);
  for (auto* tile : tiles_) tile->setFixedSize(tileW, tileH);
  auto* grid = static_cast<QGridLayout*>(tileGrid_->layout());
  grid->setSpacing(gap);
  // Makes the layout take up the new tile sizes and gap at once; adjustSize() on the next line
  // reads the size it works out.
  grid->activate();
  tileGrid_->adjustSize();
  // Three rows and the two gaps between them: 3 x 20 + 2 x 4 = 68 px at a scale of 1, or 3 x 30 +
  // 2 x 6 = 102 px at 1.5. Further rows are reached by scrolling.
  const int visibleH = VISIBLE_TILE_ROWS * tileH + (VISIBLE_TILE_ROWS - 1) * gap;
  tileScroll_->setFixedHeight(visibleH);
  // One step is a row and its gap, so stepping keeps whole rows in view.
  tileScroll_->verticalScrollBar()->setSingleStep(tileH + gap);
  startChip_->setFixedSize(tileW, tileH);
  endChip_->setFixedSize(tileW, tileH);
  bar_->setFixedHeight(tileH);
  QFont f = font();
  f.setPixelSize(scaled(BASE_FONT_PX, s));
  // Set on each child directly, which includes the labels and header buttons. Widgets created
  // after this call keep their default size until the next applyScale().
  for (QWidget* w : findChildren<QWidget*>())
    if (w != currentChip_) w->setFont(f);
  // The width is fixed before the height is fitted, as the contents are laid out within it.
  setFixedWidth(scaled(BASE_WIDTH, s));
  fitToContents();
}

// The one way from model to widgets, safe to call at any time after construction: it changes no
// model value. Handlers call it after each model change, and outside changes arrive through
// syncFromModel().
void PaletteWindow::refresh() {
  currentChip_->setColor(q(model_.chipColor()));
  currentChip_->setToolTip(q(model_.chipTooltip()));
  for (int i = 0; i < PaletteModel::TILE_COUNT; ++i) {
    // The gradient is asked for first, so a tile that has one is drawn as a blend even if the
    // model also gives it a plain colour.
    if (auto g = model_.tileGradient(i)) tiles_[i]->setGradient(q(g->start), q(g->end));
    else if (auto c = model_.tileColor(i)) tiles_[i]->setColor(q(*c));
    else tiles_[i]->setBlank();
    tiles_[i]->setToolTip(q(model_.tileTooltip(i)));
  }
  if (const auto& h = model_.harmony()) {
    for (std::size_t i = 0; i < h->size(); ++i) {
      const QString hex = q((*h)[i].hex);
      harmonyTiles_[i]->setColor(hex);
      harmonyTiles_[i]->setToolTip(QString("%1 (%2)").arg(q(std::string((*h)[i].name)), hex.toUpper()));
    }
    // isHidden() tells whether the section itself was hidden, even while the whole panel is
    // closed; isVisible() would be false then in either case. The panel is refitted only when the
    // section appears or disappears, not on each refresh.
    if (harmony_->isHidden()) {
      harmony_->show();
      fitToContents();
    }
  } else if (!harmony_->isHidden()) {
    harmony_->hide();
    fitToContents();
  }
  using C = PaletteModel::Chip;
  for (auto [chip, which] : {std::pair{startChip_, C::Start}, std::pair{endChip_, C::End}}) {
    chip->setColor(q(model_.chipShown(which)));
    // Compares each chip with the single armed one, so at most one of the two wears the ring.
    chip->setArmed(model_.armedChip() == which);
  }
  const auto [from, to] = model_.previewEnds();
  bar_->setEnds(q(from), q(to));
  // Without the blockers setValue() would raise valueChanged, call the brightness handler and come
  // back into refresh(). They last to the end of the function.
  const QSignalBlocker b1(brightness_), b2(brightnessBox_);
  brightness_->setValue(model_.brightness());
  brightnessBox_->setValue(model_.brightness());
  // Writing equal text would still send the cursor to the end of the field, which would disturb
  // typing in the middle of a value.
  if (hexField_->text() != q(model_.hexField())) hexField_->setText(q(model_.hexField()));
  sizeButton_->setToolTip(q(model_.sizeTooltip()));
  const bool picking = state_.eyedropperActive;
  eyedropper_->setStyleSheet(picking ? EYEDROPPER_ON_STYLE : "");
  eyedropper_->setCursor(picking ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PaletteWindow::toggle() {
  if (isVisible()) {
    hide();
    return;
  }
  // Read before the panel is shown and placed, so the values are the stored ones and not the
  // result of this opening.
  const PalettePosition p = model_.loadPosition();
  show();
  if (model_.hasStoredPosition() || !parentWidget()) {
    placeAt(QPoint(p.left, p.top));  // kept inside the window
    return;
  }
  // First showing: at the right edge, so the row names (where lights are
  // painted) and the playhead's part of the grid stay in view.
  fitToContents();
  // Needs the final width, hence the fit just before. In a parent 1200 px wide, a 260 px panel
  // gets its left edge at 1200 - 260 - 24 = 916.
  placeAt(QPoint(parentWidget()->width() - width() - FIRST_PLACE_MARGIN_PX, p.top));
}

void PaletteWindow::openExtended() {
  QWidget* window = parentWidget();
  // The pop-up is placed in the parent's coordinates, so without a parent there is nothing to open
  // it in.
  if (!window) return;
  if (!extended_) {
    // Created at the first use and kept; later calls only show it again. It receives themeFetch_
    // at this point, so the fetcher has to be set before the first opening. Its parent is the
    // window, not this panel, so it can stand outside the panel's area.
    extended_ = new ExtendedPaletteWindow(
        settings_,
        [this](const PaletteEntry& e) {
          model_.pickNamed(e.name, e.hex);
          refresh();
        },
        [this] { emit extendedClosed(); }, themeFetch_, window);
  }
  // The cursor position is global, while showNearPointer() expects the window's own coordinates.
  extended_->showNearPointer(window->mapFromGlobal(QCursor::pos()));
}

void PaletteWindow::fill() { ops_.fill(); }
// Both fades take the colour from the hex field's value in the model, not from the text in the
// widget.
void PaletteWindow::applyFadeUp() { ops_.applyFadeUp(model_.hexField()); }
void PaletteWindow::applyFadeDown() { ops_.applyFadeDown(model_.hexField()); }
void PaletteWindow::applyGradient() {
  using C = PaletteModel::Chip;
  // Uses chipValue(), whereas refresh() draws the chips from chipShown(); the two are separate
  // questions to the model.
  ops_.applyGradient(model_.chipValue(C::Start), model_.chipValue(C::End));
}

// To be called when the model or State was changed outside this panel's own handlers. It emits the
// eyedropper state even if that has not changed, so listeners must accept repeats.
void PaletteWindow::syncFromModel() {
  refresh();
  emit eyedropperChanged(state_.eyedropperActive);
}

void PaletteWindow::pickColor(const QString& colour) {
  // Remembered before the model call, which may change the flag; the signal is sent only when the
  // eyedropper was on beforehand.
  const bool wasOn = state_.eyedropperActive;
  model_.pickColor(colour.toStdString());
  refresh();
  if (wasOn) emit eyedropperChanged(false);
}

bool PaletteWindow::paintCellByClick(int row, int col) {
  // activeColor is optional and has to be tested before it is dereferenced below. False tells the
  // caller that nothing was painted, which is also the answer while the panel is hidden.
  if (!isVisible() || !state_.activeColor) return false;
  return ops_.paintByClick(row, col, *state_.activeColor);
}

}  // namespace tival
