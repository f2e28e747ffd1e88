#pragma once
#include <QFrame>

class QLabel;

namespace tival {

class StatusBarModel;

// The 32 px status strip along the bottom of the editor.
class StatusBarView : public QFrame {
  Q_OBJECT
 public:
  StatusBarView(StatusBarModel& model, const QString& buildText, QWidget* parent = nullptr);
  void refresh();
  QLabel* valueLabel(const QString& item) const;  // "gpu", "status", "song", "offset", "memory"

 private:
  StatusBarModel& model_;
  QLabel* gpu_;
  QLabel* status_;
  QLabel* song_;
  QWidget* offsetItem_;
  QLabel* offset_;
  QWidget* memoryItem_;
  QLabel* memory_;
};

}  // namespace tival
