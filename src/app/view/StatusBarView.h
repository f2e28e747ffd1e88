#pragma once
#include <QFrame>

class QLabel;
class QTimer;

namespace tival {

class StatusBarModel;

// The 32 px status strip along the bottom of the editor.
class StatusBarView : public QFrame {
  Q_OBJECT
 public:
  StatusBarView(StatusBarModel& model, const QString& buildText, QWidget* parent = nullptr);
  void refresh();
  QLabel* valueLabel(const QString& item) const;  // "gpu", "status", "song", "offset", "memory"

 signals:
  // The "Memory:" value was clicked (the memory monitor toggles).
  void memoryClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  StatusBarModel& model_;
  QLabel* gpu_;
  QLabel* status_;
  QLabel* song_;
  QWidget* offsetItem_;
  QLabel* offset_;
  QWidget* memoryItem_;
  QLabel* memory_;
  QTimer* pulse_;  // blinks the memory value under critical pressure
  bool pulseOn_ = false;
};

}  // namespace tival
