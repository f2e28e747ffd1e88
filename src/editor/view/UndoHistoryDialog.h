#pragma once
#include <QDialog>
#include <vector>

class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace tival {

class Editor;
struct HistoryEntry;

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
// undoes k + 1 entries. Under them the undone entries, the most recently
// undone first; choosing the item at position k there redoes k + 1.
class UndoHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  UndoHistoryDialog(Editor& editor, QWidget* parent);
  // Opens the dialog (modal, deleted when closed); nothing while a list
  // dialog is already open.
  static UndoHistoryDialog* open(Editor& editor, QWidget* parent);
  QListWidget* list() const { return list_; }
  QListWidget* redoList() const { return redoList_; }
  // "3:07:45 PM" for the entry time.
  static QString timeText(std::int64_t msSinceEpoch);

 private:
  QListWidget* addList(QVBoxLayout* layout, const std::vector<HistoryEntry>& entries, const QString& emptyText);

  ListDialogSlot slot_;
  Editor& editor_;
  QListWidget* list_;
  QListWidget* redoList_;
};

}  // namespace tival
