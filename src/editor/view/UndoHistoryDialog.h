#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace tival {

class History;

// "Undo History": the entries newest first; choosing the item at position k
// undoes k + 1 entries.
class UndoHistoryDialog : public QDialog {
  Q_OBJECT
 public:
  UndoHistoryDialog(History& history, QWidget* parent);
  QListWidget* list() const { return list_; }
  // "3:07:45 PM" for the entry time.
  static QString timeText(std::int64_t msSinceEpoch);

 private:
  History& history_;
  QListWidget* list_;
};

}  // namespace tival
