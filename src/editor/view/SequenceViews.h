#pragma once
#include <QDialog>
#include <QFrame>
#include <functional>

#include "editor/view/FieldOverlay.h"
#include "editor/view/UndoHistoryDialog.h"

class QPushButton;
class QVBoxLayout;

namespace tival {

class Sequences;

// "Save Sequence": a name of at most 30 characters; Save (or Enter) with a
// name that is not blank stores the selection under it, Cancel or Escape
// closes. Opening it again replaces one already open.
class SaveSequenceDialog : public FieldOverlay {
  Q_OBJECT
 public:
  static SaveSequenceDialog* open(QWidget* window, Accepted accepted);
  static SaveSequenceDialog* current(QWidget* window) { return openOver<SaveSequenceDialog>(window); }
  bool acceptable(const std::string& text) const override;

 private:
  SaveSequenceDialog(QWidget* window, Accepted accepted);
};

// "Sequences": the saved sequences newest first, each with its icon, size
// and time, a click loading it for the paste mode, "×" deleting it; never
// open together with the Undo History.
class SequencesDialog : public QDialog {
  Q_OBJECT
 public:
  // Nothing while another list dialog is open. `loaded` runs after an item
  // was chosen (the dialog has closed).
  static SequencesDialog* open(Sequences& sequences, QWidget* parent, std::function<void()> loaded);
  QVBoxLayout* items() const { return items_; }

 private:
  SequencesDialog(Sequences& sequences, QWidget* parent, std::function<void()> loaded);
  void fill();

  Sequences& sequences_;
  std::function<void()> loaded_;
  QVBoxLayout* items_;
  ListDialogSlot slot_;
};

// The sequence paste pop-up beside a cell: "Set Sequence" and "Clear
// Clipboard". A press anywhere outside it (from 10 ms after it opened)
// closes it and leaves the paste mode on.
class SequencePastePopup : public QFrame {
  Q_OBJECT
 public:
  static constexpr int OFFSET_PX = 8;
  static constexpr qint64 OUTSIDE_GRACE_MS = 10;

  // `chosen(true)` for Set Sequence, `chosen(false)` for Clear Clipboard.
  SequencePastePopup(std::function<void(bool set)> chosen, QWidget* parent);
  // Shows it 8 px right of `cell` (parent coordinates), level with its top.
  void present(const QRect& cell);
  void dismiss();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(bool)> chosen_;
  qint64 openedAtMs_ = 0;
};

}  // namespace tival
