/*
 * Shows generated CTL text in a read-only panel, coloured and searchable, with an optional check
 * of that text through a callback. One CtlReview model holds the pieces, their colours and their
 * search marks, and the highlighter paints each text block from the model line of the same number.
 * A search first changes the marks in the model and then has the highlighter run again, while the
 * text in the view stays as it is. Block numbers and model lines must therefore stay in step.
 */
#include "ctl/view/CtlReviewWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "ctl/CTLGenerator.h"
#include "ports/Dialogs.h"

namespace tival {
namespace {

const QColor COLOUR_CHIP(0xD0, 0xD0, 0xD0);

// Whether a colour is readable on the text page (#0d0d0d): a contrast of
// at least 3:1.
bool readsOnPage(std::uint32_t rgb) {
  // Relative luminance as WCAG defines it: each channel is made linear before the three are
  // weighted and added.
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  auto luminance = [&](std::uint32_t c) {
    return 0.2126 * channel(((c >> 16) & 0xFF) / 255.0) + 0.7152 * channel(((c >> 8) & 0xFF) / 255.0) +
           0.0722 * channel((c & 0xFF) / 255.0);
  };
  // Pure blue has luminance 0.0722, which gives about 0.122 / 0.054 = 2.3 and fails; pure red with
  // 0.2126 gives about 4.9 and passes.
  return (luminance(rgb) + 0.05) / (luminance(0x0D0D0D) + 0.05) >= 3.0;
}

QColor toQColor(std::uint32_t rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// Carries over colour and bold only. The text is escaped because the legend labels are rich text,
// and the three-argument arg() fills all places in one pass, so a percent sign in the text is not
// taken for a place.
QString pieceHtml(const ReviewPiece& p) {
  return QString("<span style=\"color:%1;%2\">%3</span>")
      .arg(toQColor(p.color).name(), p.isBold ? "font-weight:bold;" : "", QString::fromStdString(p.text).toHtmlEscaped());
}

}  // namespace

// Colours each line from the review model: the model's lines are the
// document's blocks, one for one.
class ReviewHighlighter : public QSyntaxHighlighter {
 public:
  // The document becomes the parent and owns the highlighter. The review is held by reference, so
  // it must exist whenever a block is highlighted.
  ReviewHighlighter(QTextDocument* doc, const CtlReview& review) : QSyntaxHighlighter(doc), review_(review) {}

 protected:
  void highlightBlock(const QString& text) override {
    const int n = currentBlock().blockNumber();
    // A block past the model's last line keeps the view's default colour.
    if (n < 0 || n >= static_cast<int>(review_.lines().size())) return;
    const std::string line = text.toStdString();
    size_t from = 0;
    for (const ReviewPiece& p : review_.lines()[static_cast<size_t>(n)].pieces) {
      const size_t at = line.find(p.text, from);
      if (at == std::string::npos) continue;
      // Searching on from the end of the last match keeps the pieces in order: when a text occurs
      // twice in a line, its second piece finds the second occurrence. A piece that is not found
      // leaves the position where it was.
      from = at + p.text.size();
      QTextCharFormat f;
      f.setForeground(toQColor(p.color));
      if (p.isBold) f.setFontWeight(QFont::Bold);
      if (p.isItalic) f.setFontItalic(true);
      // A colour value too dark to read on the near-black page stands on a
      // light chip; it keeps its own colour.
      if (p.isColourValue && !readsOnPage(p.color)) f.setBackground(COLOUR_CHIP);
      // Comes last so that a search hit replaces both the chip and the piece's own colour; italics
      // remain.
      if (p.isHighlighted) {
        f.setBackground(QColor(0xFF, 0xFF, 0x00));
        f.setForeground(Qt::black);
        f.setFontWeight(QFont::Bold);
      }
      // Texts are ASCII, so byte offsets are character offsets.
      setFormat(static_cast<int>(at), static_cast<int>(p.text.size()), f);
    }
  }

 private:
  const CtlReview& review_;
};

// The try block covers generating the text as well as building the window, so callers must expect
// null after either fails. The window keeps a copy of the text and does not follow later changes
// to the show. Since it deletes itself when closed, the returned pointer must not be used after
// that.
CtlReviewWindow* CtlReviewWindow::open(QWidget* parent, CTLGenerator& generator, Dialogs& dialogs, Verifier verify) {
  try {
    auto* w = new CtlReviewWindow(parent, generator.generateCTLFile(), std::move(verify));
    w->show();
    w->raise();
    w->search_->setFocus();
    return w;
  } catch (const std::exception& e) {
    dialogs.customAlert(std::string("Error generating CTL review: ") + e.what());
    return nullptr;
  }
}

CtlReviewWindow::CtlReviewWindow(QWidget* parent, const std::string& ctlText, Verifier verify)
    : WindowOverlay(parent, 0.8),
      review_(std::make_unique<CtlReview>(ctlText)),
      ctlText_(ctlText),
      verifier_(std::move(verify)) {
  setObjectName("ctlReview");
  panel_ = new QWidget(this);
  setPanel(panel_);
  panel_->setObjectName("ctlReviewPanel");
  panel_->setStyleSheet(
      "#ctlReviewPanel{background:#1a1a1a;border-radius:8px;}"
      "QLabel{color:#e0e0e0;}"
      "QLabel#ctlReviewTitle{font-size:16px;font-weight:bold;}"
      "QPushButton{color:#e0e0e0;background:transparent;border:none;font-size:14px;}"
      "QLineEdit{background:#0d0d0d;color:#e0e0e0;border:1px solid #424242;border-radius:4px;padding:4px;}"
      "QPlainTextEdit{background:#0d0d0d;color:#dddddd;border:8px solid #424242;}");
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(16, 12, 16, 16);
  layout->setSpacing(8);

  auto* header = new QHBoxLayout();
  title_ = new QLabel(QString::fromStdString(review_->title()), panel_);
  title_->setObjectName("ctlReviewTitle");
  close_ = new QPushButton(QString::fromUtf8("\xE2\x9C\x95"), panel_);
  connect(close_, &QPushButton::clicked, this, &WindowOverlay::dismiss);
  header->addWidget(title_, 1);
  header->addWidget(close_);
  layout->addLayout(header);

  auto* searchRow = new QHBoxLayout();
  search_ = new QLineEdit(panel_);
  search_->setPlaceholderText("Search commands... (e.g., 017, FF0000, RESET)");
  result_ = new QLabel(panel_);
  // runSearch needs highlighter_, which is created further down; this works because nothing edits
  // the field during construction.
  connect(search_, &QLineEdit::textChanged, this, &CtlReviewWindow::runSearch);
  connect(search_, &QLineEdit::returnPressed, this, &CtlReviewWindow::runSearch);
  searchRow->addWidget(search_, 1);
  searchRow->addWidget(result_);
  layout->addLayout(searchRow);

  legendToggle_ = new QPushButton(QString::fromUtf8("\xF0\x9F\x93\x96 Color Code Legend \xE2\x96\xB6"), panel_);
  legendToggle_->setStyleSheet("text-align:left;");
  connect(legendToggle_, &QPushButton::clicked, this, &CtlReviewWindow::toggleLegend);
  layout->addWidget(legendToggle_);
  legend_ = new QWidget(panel_);
  auto* legendLayout = new QHBoxLayout(legend_);
  legendLayout->setContentsMargins(0, 0, 0, 0);
  for (const auto& item : CtlReview::legend()) {
    QString html;
    for (const auto& p : item.sample) html += pieceHtml(p);
    auto* label = new QLabel(html + " " + QString::fromStdString(item.label).toHtmlEscaped(), legend_);
    label->setTextFormat(Qt::RichText);
    legendLayout->addWidget(label);
  }
  legendLayout->addStretch(1);
  legend_->hide();
  layout->addWidget(legend_);

  // Without a callback this row is not built, and verifyButton() and verifyResult() return null.
  if (verifier_) {
    auto* verifyRow = new QHBoxLayout();
    verify_ = new QPushButton(tr("Verify against the show"), panel_);
    verify_->setObjectName("ctlReviewVerify");
    verify_->setToolTip(tr("Replay this file and playback of the show side by side, column by column"));
    verify_->setStyleSheet("QPushButton{border:1px solid #424242;border-radius:4px;padding:4px 10px;}");
    verifyResult_ = new QLabel(panel_);
    verifyResult_->setWordWrap(true);
    verifyResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(verify_, &QPushButton::clicked, this, &CtlReviewWindow::runVerify);
    verifyRow->addWidget(verify_);
    verifyRow->addWidget(verifyResult_, 1);
    layout->addLayout(verifyRow);
  }

  text_ = new QPlainTextEdit(panel_);
  text_->setReadOnly(true);
  // Wrapping breaks a long line on screen only. It remains one block, so the highlighter's line
  // numbers still fit.
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QFont mono("monospace");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  text_->setFont(mono);
  QString body = QString::fromStdString(ctlText);
  // A final newline would show as an extra empty block. Only one is removed, and ctlText_ keeps
  // the full text for the verifier.
  if (body.endsWith('\n')) body.chop(1);
  // Attached before the text is set, so the new blocks are coloured as they arrive; review_ is
  // already filled by the initialiser list.
  highlighter_ = new ReviewHighlighter(text_->document(), *review_);
  text_->setPlainText(body);
  layout->addWidget(text_, 1);

  placePanel();
}

CtlReviewWindow::~CtlReviewWindow() = default;

// The order matters: search() sets the marks, the result text and its colour, which the label and
// the highlighter then read.
void CtlReviewWindow::runSearch() {
  review_->search(search_->text().toStdString());
  result_->setText(QString::fromStdString(review_->resultText()));
  result_->setStyleSheet(QString("color:%1;").arg(toQColor(review_->resultColor()).name()));
  highlighter_->rehighlight();
}

void CtlReviewWindow::toggleLegend() {
  // isVisible() also depends on the parents, so while the window itself is hidden a toggle always
  // opens the legend.
  const bool open = !legend_->isVisible();
  legend_->setVisible(open);
  legendToggle_->setText(open ? QString::fromUtf8("\xF0\x9F\x93\x96 Color Code Legend \xE2\x96\xBC")
                              : QString::fromUtf8("\xF0\x9F\x93\x96 Color Code Legend \xE2\x96\xB6"));
}

void CtlReviewWindow::placePanel() {
  const QRect area = rect();
  // Multiplies before dividing because these are integers: 9 / 10 alone would be 0. An area of
  // 1000 by 701 gives a panel of 900 by 630.
  const QSize size(area.width() * 9 / 10, area.height() * 9 / 10);
  QRect r(QPoint(0, 0), size);
  r.moveCenter(area.center());
  panel_->setGeometry(r);
}

void CtlReviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CtlReviewWindow::runVerify() {
  verify_->setEnabled(false);
  verifyResult_->setText(tr("Verifying…"));
  // The verifier runs in this same call and holds up the event loop, so the waiting text has to be
  // painted at once; a mere update() would show it too late.
  verifyResult_->repaint();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Checks the text as it was generated when the window opened, including the final newline that
  // the view leaves out.
  const Verdict verdict = verifier_(ctlText_);
  QApplication::restoreOverrideCursor();
  verifyResult_->setStyleSheet(verdict.isIdentical ? "color:#44ff44;" : "color:#ff4444;");
  verifyResult_->setText(QString::fromStdString(verdict.text));
  verify_->setEnabled(true);
}

}  // namespace tival
