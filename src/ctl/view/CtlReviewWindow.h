#pragma once
#include <functional>
#include <memory>

#include "ctl/CtlReview.h"
#include "widgets/WindowOverlay.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tival {

class CTLGenerator;
class Dialogs;
class ReviewHighlighter;

// The CTL review: the file the show would export, read-only, coloured by
// command family and searchable, over a veil of black at 0.8. Closed by ✕,
// a click on the veil or Escape (the window then deletes itself).
class CtlReviewWindow : public WindowOverlay {
  Q_OBJECT
 public:
  // Generates the file and shows the window over `parent`; when generating
  // fails the user is told why and no window appears.
  // `verify`, when given, lays the text against playback of the show and
  // answers with one line and whether they agree ("Verify against the show").
  struct Verdict {
    bool isIdentical = false;
    std::string text;
  };
  using Verifier = std::function<Verdict(const std::string& ctlText)>;
  static CtlReviewWindow* open(QWidget* parent, CTLGenerator& generator, Dialogs& dialogs, Verifier verify = {});

  CtlReviewWindow(QWidget* parent, const std::string& ctlText, Verifier verify = {});
  ~CtlReviewWindow() override;

  const CtlReview& review() const { return *review_; }
  QLabel* titleLabel() const { return title_; }
  QLineEdit* searchField() const { return search_; }
  QLabel* resultLabel() const { return result_; }
  QPushButton* legendToggle() const { return legendToggle_; }
  QWidget* legendItems() const { return legend_; }
  QPlainTextEdit* textView() const { return text_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* verifyButton() const { return verify_; }
  QLabel* verifyResult() const { return verifyResult_; }
  QWidget* panel() const { return panel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void placePanel() override;

 private:
  void runSearch();
  void runVerify();
  void toggleLegend();

  std::unique_ptr<CtlReview> review_;
  QWidget* panel_;
  QLabel* title_;
  QPushButton* close_;
  QLineEdit* search_;
  QLabel* result_;
  QPushButton* legendToggle_;
  QWidget* legend_;
  QPlainTextEdit* text_;
  ReviewHighlighter* highlighter_;
  std::string ctlText_;
  Verifier verifier_;
  QPushButton* verify_ = nullptr;
  QLabel* verifyResult_ = nullptr;
};

}  // namespace tival
