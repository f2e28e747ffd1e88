/*
 * Shows song text as clickable word chips, all drawn by one widget inside a scroll view. The
 * LyricsHelper model holds the text, its chips and its rows; an edit goes to the model first, and
 * rebuild() then measures the chips, chooses which parts are visible and fits the window's width.
 * Chip clicks and placeSelectedLyrics() lead only to a repaint, since they need no new layout.
 * Text set in the model from elsewhere must be followed by syncFromModel(). Two delayed callbacks
 * restore the stored position and focus the text box, and both are cancelled on destruction.
 */
#include "editor/view/LyricsHelperWindow.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

#include "ports/SettingsStore.h"

namespace tival {
namespace {

constexpr int CHIP_FONT_PX = 11;
constexpr int CHIP_PAD_X = 8;
constexpr int CHIP_PAD_Y = 3;
constexpr int CHIP_RADIUS = 4;
constexpr int CHIP_GAP = 4;      // between chips, also between wrapped lines
constexpr int LINE_GAP = 6;      // between the rows of two lines
constexpr int SPACER_HEIGHT = 8; // an empty line of the text
constexpr int LIFT_ROOM = 2;     // above the first row, for a lifted chip
constexpr int TEXT_BOX_HEIGHT = 100;

const QColor DEFAULT_FILL("#ffffff");
const QColor DEFAULT_TEXT("#374151");
const QColor SELECTED_FILL("#22c55e");
const QColor PLACED_FILL("#6b7280");
const QColor LIGHT_TEXT("#ffffff");
const QColor HOVER_SHADOW(0, 0, 0, 110);

// The length is passed along, so the conversion does not stop at a zero byte.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

namespace lyrics_detail {

// Every chip of the text drawn by one widget: a pasted song of thousands of
// words stays quick to build, lay out and scroll. Chips flow left to right
// and wrap inside the area's width; each line of the text starts a new row.
class ChipArea : public QWidget {
 public:
  explicit ChipArea(const LyricsHelper& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("lyricsChipArea");
    // Without tracking, moves arrive only while a button is held, and chips would not light up on
    // hover.
    setMouseTracking(true);
    // A click here takes the focus from the text box, whose focus-out then lets the window fold
    // the box away.
    setFocusPolicy(Qt::ClickFocus);
    QFont f = font();
    f.setPixelSize(CHIP_FONT_PX);
    setFont(f);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  std::function<void(std::size_t)> onClick;

  // The words were replaced: measures them again and lays them out.
  void rebuild() {
    const QFontMetrics fm(font());
    labels_.clear();
    widths_.clear();
    labels_.reserve(model_.chips().size());
    widths_.reserve(model_.chips().size());
    for (const auto& chip : model_.chips()) {
      labels_.push_back(qs(chip.word));
      widths_.push_back(fm.horizontalAdvance(labels_.back()) + 2 * CHIP_PAD_X);
    }
    chipHeight_ = fm.height() + 2 * CHIP_PAD_Y;
    contentWidth_ = 0;
    for (const auto& row : model_.rows()) {
      int w = 0;
      // The gap is added only once the row has a chip: widths 30, 40 and 20 give 30 + 44 + 24 =
      // 98.
      for (std::size_t i = row.first; i < row.first + row.count; ++i) w += widths_[i] + (w > 0 ? CHIP_GAP : 0);
      contentWidth_ = std::max(contentWidth_, w);
    }
    // The old indexes refer to the replaced words and could mark a wrong chip or point past the
    // end.
    hovered_ = pressed_ = NONE;
    layoutAt(width(), &rects_);
    updateGeometry();
    update();
  }

  // The widest row on one line, unwrapped.
  int contentWidth() const { return contentWidth_; }

  QRect chipRect(std::size_t index) const { return index < rects_.size() ? rects_[index] : QRect(); }

  bool hasHeightForWidth() const override { return true; }
  // Passing no output list leaves the stored rectangles alone, so the layout system can ask about
  // other widths without moving the chips or the hit areas.
  int heightForWidth(int w) const override { return layoutAt(w, nullptr); }
  QSize sizeHint() const override {
    const int w = std::max(width(), 1);
    return {contentWidth_, layoutAt(w, nullptr)};
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    layoutAt(width(), &rects_);
  }

  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(font());
    // A hovered chip and its shadow reach one pixel beyond the chip's own rectangle. The wider
    // area keeps chips that only touch the edge of the repaint from being skipped.
    const QRect dirty = e->rect().adjusted(-LIFT_ROOM, -LIFT_ROOM, LIFT_ROOM, LIFT_ROOM);
    const auto& chips = model_.chips();
    for (std::size_t i = 0; i < rects_.size() && i < chips.size(); ++i) {
      const QRect r = rects_[i];
      if (!r.intersects(dirty)) continue;
      QColor fill = DEFAULT_FILL;
      QColor text = DEFAULT_TEXT;
      if (chips[i].state == LyricsHelper::ChipState::Selected) {
        fill = SELECTED_FILL;
        text = LIGHT_TEXT;
      } else if (chips[i].state == LyricsHelper::ChipState::Placed) {
        fill = PLACED_FILL;
        text = LIGHT_TEXT;
      }
      QRectF box(r);
      p.setPen(Qt::NoPen);
      if (static_cast<int>(i) == hovered_) {
        // Lifted: one pixel up over a soft shadow.
        p.setBrush(HOVER_SHADOW);
        p.drawRoundedRect(box.translated(0, 1), CHIP_RADIUS, CHIP_RADIUS);
        box.translate(0, -1);
      }
      p.setBrush(fill);
      p.drawRoundedRect(box, CHIP_RADIUS, CHIP_RADIUS);
      p.setPen(text);
      p.drawText(box, Qt::AlignCenter, labels_[i]);
    }
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    setHovered(hit(e->position().toPoint()));
    QWidget::mouseMoveEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    setHovered(NONE);
    QWidget::leaveEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    pressed_ = e->button() == Qt::LeftButton ? hit(e->position().toPoint()) : NONE;
    e->accept();
  }
  // A click counts only when press and release hit the same chip, so sliding off a chip before
  // letting go cancels it. The pressed index is copied and cleared first, so it is already reset
  // when the callback runs.
  void mouseReleaseEvent(QMouseEvent* e) override {
    const int index = pressed_;
    pressed_ = NONE;
    e->accept();
    if (index == NONE || e->button() != Qt::LeftButton || hit(e->position().toPoint()) != index) return;
    if (onClick) onClick(static_cast<std::size_t>(index));
  }
  // A double-click beside the chips opens the text again for editing.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() == Qt::LeftButton && hit(e->position().toPoint()) == NONE && onEditText) onEditText();
  }

 public:
  std::function<void()> onEditText;

 private:
  static constexpr int NONE = -1;

  // Lays the chips out for `width` px and returns the height they take;
  // with `out`, also where each chip goes.
  int layoutAt(int width, std::vector<QRect>* out) const {
    if (out) out->assign(widths_.size(), QRect());
    // After the model's words change and before rebuild() runs, the widths still belong to the old
    // words. If the counts differ, nothing is laid out: the height is 0 and the rectangles stay
    // empty, so no chip is drawn or hit.
    if (model_.rows().empty() || widths_.size() != model_.chips().size()) return 0;
    int y = LIFT_ROOM;
    for (const auto& row : model_.rows()) {
      if (row.isSpacer()) {
        y += SPACER_HEIGHT + LINE_GAP;
        continue;
      }
      int x = 0;
      for (std::size_t i = row.first; i < row.first + row.count; ++i) {
        const int w = widths_[i];
        // At width 100, chips of 40, 40 and 30 start at 0 and 44; the third would end at 88 + 30 =
        // 118 and wraps. The test for x > 0 keeps a chip wider than the area on its own line,
        // instead of leaving an empty line before it.
        if (x > 0 && x + w > width) {
          x = 0;
          y += chipHeight_ + CHIP_GAP;
        }
        if (out) (*out)[i] = QRect(x, y, w, chipHeight_);
        x += w + CHIP_GAP;
      }
      y += chipHeight_ + LINE_GAP;
    }
    // The last row added a gap that nothing follows, so it is taken off, and the lift room is
    // repeated at the bottom. One row of 20 px chips gives 2 + 20 + 6 = 28, then 28 - 6 + 2 = 24.
    return y - LINE_GAP + LIFT_ROOM;
  }

  int hit(QPoint p) const {
    for (std::size_t i = 0; i < rects_.size(); ++i)
      if (rects_[i].contains(p)) return static_cast<int>(i);
    return NONE;
  }

  void setHovered(int index) {
    if (index == hovered_) return;
    auto repaint = [this](int i) {
      if (i != NONE && i < static_cast<int>(rects_.size()))
        update(rects_[i].adjusted(-LIFT_ROOM, -LIFT_ROOM, LIFT_ROOM, LIFT_ROOM));
    };
    // Both the chip left and the chip entered change their look. Their areas are widened by the
    // lift room, or traces of the shadow would stay behind.
    repaint(hovered_);
    hovered_ = index;
    repaint(hovered_);
    setCursor(index == NONE ? Qt::ArrowCursor : Qt::PointingHandCursor);
  }

  const LyricsHelper& model_;
  std::vector<QString> labels_;
  std::vector<int> widths_;
  std::vector<QRect> rects_;
  int chipHeight_ = 0;
  int contentWidth_ = 0;
  int hovered_ = NONE;
  int pressed_ = NONE;
};

// The chip area's scroll view asks for the height of all chips at the
// window's inner width, so the window grows with them up to its maximum
// height and scrolls beyond.
class ChipScroll : public QScrollArea {
 public:
  ChipScroll(ChipArea* chips, QWidget* parent) : QScrollArea(parent), chips_(chips) {}
  // applyWidth() sets this before the window is fitted, so the height hint is worked out for the
  // coming width and not for the one the view still has.
  void setHintWidth(int w) {
    hintWidth_ = w;
    updateGeometry();
  }
  QSize sizeHint() const override {
    const int frame = 2 * frameWidth();
    return {hintWidth_ + frame, chips_->heightForWidth(hintWidth_) + frame};
  }

 private:
  ChipArea* chips_;
  int hintWidth_ = 0;
};

}  // namespace lyrics_detail

using lyrics_detail::ChipArea;
using lyrics_detail::ChipScroll;

LyricsHelperWindow::LyricsHelperWindow(QWidget* mainWindow, SettingsStore& settings, Scheduler& scheduler)
    : FloatingPanel(QString::fromUtf8("\xF0\x9F\x8E\xA4 Lyrics Helper"), true, mainWindow),
      settings_(settings),
      scheduler_(scheduler) {
  setObjectName("lyricsHelper");
  setStyleSheet(
      "#lyricsHelper{background:rgba(15,23,42,0.95);border:1px solid rgba(226,232,240,0.35);border-radius:8px;}"
      "#floatingPanelHeader{background:rgba(34,197,94,0.8);border-top-left-radius:8px;"
      "border-top-right-radius:8px;}"
      "#floatingPanelTitle{color:white;font-weight:bold;font-size:13px;background:transparent;}"
      "#floatingPanelClose{color:white;background:rgba(255,255,255,0.22);border:none;border-radius:10px;"
      "font-size:14px;font-weight:bold;padding:0;}"
      "#floatingPanelClose:hover{background:rgba(255,255,255,0.4);}"
      "QLabel#lyricsPrompt{color:#e2e8f0;font-size:12px;}"
      "QLabel#lyricsHint{color:#94a3b8;font-size:11px;font-style:italic;}"
      "QPlainTextEdit{color:#e2e8f0;background:rgba(30,41,59,0.9);border:1px solid #475569;"
      "border-radius:4px;font-size:12px;}"
      "QScrollArea{background:transparent;border:none;}"
      "#lyricsChipArea{background:transparent;}"
      "QScrollBar:vertical{background:transparent;width:8px;margin:0;}"
      "QScrollBar::handle:vertical{background:rgba(148,163,184,0.6);border-radius:4px;min-height:20px;}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}");
  setMaximumHeight(MAX_HEIGHT);

  prompt_ = new QLabel(tr("Enter lyrics text:"), this);
  prompt_->setObjectName("lyricsPrompt");
  bodyLayout()->addWidget(prompt_);

  textBox_ = new QPlainTextEdit(this);
  textBox_->setObjectName("lyricsText");
  textBox_->setPlaceholderText(tr("Paste or type lyrics here..."));
  textBox_->setFixedHeight(TEXT_BOX_HEIGHT);
  // The filter catches the box losing focus, which textChanged does not report.
  textBox_->installEventFilter(this);
  bodyLayout()->addWidget(textBox_);

  hint_ = new QLabel(tr("Enter lyrics text above to see clickable words"), this);
  hint_->setObjectName("lyricsHint");
  hint_->setWordWrap(true);
  bodyLayout()->addWidget(hint_);

  chips_ = new ChipArea(model_, this);
  auto* scroll = new ChipScroll(chips_, this);
  scroll->setObjectName("lyricsChips");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(chips_);
  scroll->viewport()->setAutoFillBackground(false);
  scroll_ = scroll;
  bodyLayout()->addWidget(scroll_, 1);

  chips_->onEditText = [this] {
    textBox_->show();
    textBox_->setFocus(Qt::MouseFocusReason);
    // The box was hidden by rebuild(), so the window has to grow again to make room for it.
    fitToContents();
  };
  chips_->onClick = [this](std::size_t index) {
    // The chip area accepts its mouse presses, so they do not reach the window's own
    // mousePressEvent(), which raises it elsewhere.
    raise();
    if (model_.clickChip(index)) chips_->update();
  };
  connect(textBox_, &QPlainTextEdit::textChanged, this, &LyricsHelperWindow::onTextEdited);
  connect(this, &FloatingPanel::closeRequested, this, &LyricsHelperWindow::toggleLyricsPalette);
  setOnMoved([this](QPoint p) { storeLyricsPosition(settings_, {p.x(), p.y()}); });

  // Settles which parts show and how wide the window is before its first showing.
  rebuild();
  hide();

  // The stored place, once the main window has its size; a showing before
  // then puts the window at its usual place instead.
  restoreTimer_ = scheduler_.singleShot(RESTORE_DELAY_MS, [this] {
    // The timer has fired, so its id is cleared and the destructor does not cancel a spent one.
    restoreTimer_ = 0;
    if (shownOnce_) return;
    if (const auto p = loadLyricsPosition(settings_)) {
      applyWidth();
      placeAt(QPoint(p->x, p->y));
    }
  });
}

LyricsHelperWindow::~LyricsHelperWindow() {
  textBox_->removeEventFilter(this);  // its focus-out during teardown is not a rebuild
  // Both callbacks capture `this` and must not run once the window is gone.
  scheduler_.cancel(restoreTimer_);
  scheduler_.cancel(focusTimer_);
}

QWidget* LyricsHelperWindow::chipArea() const { return chips_; }

QRect LyricsHelperWindow::chipRect(std::size_t index) const { return chips_->chipRect(index); }

void LyricsHelperWindow::toggleLyricsPalette() {
  if (isVisible()) {
    hide();
    return;
  }
  shownOnce_ = true;
  // Shown before applyWidth(), which sets only the width of a hidden window and leaves out fitting
  // its height and moving it inside the parent.
  show();
  applyWidth();
  placeAt(QPoint(SHOW_X, SHOW_Y));  // kept inside the main window, on top
  // Closing and reopening quickly leaves just one focus request waiting. When it fires, the window
  // may be closed again or the box hidden because there is text, so both are checked.
  scheduler_.cancel(focusTimer_);
  focusTimer_ = scheduler_.singleShot(FOCUS_DELAY_MS, [this] {
    focusTimer_ = 0;
    if (isVisible() && textBox_->isVisible()) textBox_->setFocus(Qt::OtherFocusReason);
  });
}

std::optional<std::string> LyricsHelperWindow::placeSelectedLyrics() {
  auto note = model_.placeSelectedLyrics();
  // No note means the chips are not repainted; the result goes to the caller as the model gave it.
  if (note) chips_->update();
  return note;
}

void LyricsHelperWindow::syncFromModel() {
  const QString text = qs(model_.text());
  // Equal text is not set again, since setPlainText() would reset the cursor and the undo history.
  // The blocker keeps the change from coming back through onTextEdited() as if the user had typed
  // it.
  if (textBox_->toPlainText() != text) {
    const QSignalBlocker block(textBox_);
    textBox_->setPlainText(text);
  }
  rebuild();
}

void LyricsHelperWindow::onTextEdited() {
  // The model reports whether the text calls for new chips; if not, the costly measuring is
  // skipped.
  if (model_.setText(textBox_->toPlainText().toStdString())) rebuild();
}

void LyricsHelperWindow::rebuild() {
  // Showing and hiding the parts below can move the focus, and the focus-out filter calls
  // rebuild() too. The flag makes such a nested call return at once.
  if (rebuilding_) return;
  rebuilding_ = true;
  const bool empty = model_.isEmpty();
  // Measured first, because applyWidth() below reads the content width this computes.
  chips_->rebuild();
  // The box stays while it is being typed in (the keys would otherwise
  // reach the editor's shortcuts) and goes once it is left with text.
  textBox_->setVisible(empty || textBox_->hasFocus());
  hint_->setVisible(empty);
  scroll_->setVisible(!empty);
  applyWidth();
  rebuilding_ = false;
}

void LyricsHelperWindow::applyWidth() {
  const int windowWidth = parentWidget() ? parentWidget()->width() : 0;
  // Without text the content width counts as 0, so widths left from earlier chips have no say.
  const int w = lyricsWindowWidth(model_.isEmpty() ? 0 : chips_->contentWidth(), windowWidth);
  setFixedWidth(w);
  const QMargins m = bodyLayout()->contentsMargins();
  // The chips get the window's width less the layout's side margins: 300 with 8 on each side
  // leaves 284. The cast holds because the constructor only ever stores a ChipScroll in scroll_.
  static_cast<ChipScroll*>(scroll_)->setHintWidth(std::max(0, w - m.left() - m.right()));
  if (!isVisible()) return;
  fitToContents();
  const QSize area = parentWidget() ? parentWidget()->size() : size();
  // A window that has just grown may stick out of the parent, so it is moved back after its new
  // size is known.
  move(clampInside(pos(), size(), area));
}

bool LyricsHelperWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == textBox_ && event->type() == QEvent::FocusOut) {
    // Leaving the box with text in it lays the chips out again.
    if (!textBox_->toPlainText().trimmed().isEmpty()) {
      model_.setText(textBox_->toPlainText().toStdString());
      // Runs even when the model's text did not change, because rebuild() is also what hides the
      // box. Returning false afterwards lets the box handle its own focus-out.
      rebuild();
    }
    return false;
  }
  return FloatingPanel::eventFilter(watched, event);
}

void LyricsHelperWindow::mousePressEvent(QMouseEvent* event) {
  raise();
  FloatingPanel::mousePressEvent(event);
}

}  // namespace tival
