#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace tival {

class Editor;

// The list dialogs (Undo History, the Sequences list) are never open two
// at a time: each holds a slot while it is open.
class ListDialogSlot {
 public:
  ListDialogSlot() { ++open_; }
  ~ListDialogSlot() { --open_; }
  ListDialogSlot(const ListDialogSlot&) = delete;
  ListDialogSlot& operator=(const ListDialogSlot&) = delete;
  static bool taken() { return open_ > 0; }

 private:
  static inline int open_ = 0;
};

// "Undo History": the entries newest first; choosing the item at position k
// undoes k + 1 entries.
class UndoHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  UndoHistoryDialog(Editor& editor, QWidget* parent);
  // Opens the dialog (modal, deleted when closed); nothing while a list
  // dialog is already open.
  static UndoHistoryDialog* open(Editor& editor, QWidget* parent);
  QListWidget* list() const { return list_; }
  // "3:07:45 PM" for the entry time.
  static QString timeText(std::int64_t msSinceEpoch);

 private:
  ListDialogSlot slot_;
  Editor& editor_;
  QListWidget* list_;
};

}  // namespace tival
