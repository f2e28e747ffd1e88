#pragma once
#include <QFrame>
#include <QMap>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tival {

// The editor's control panel: labelled button groups, left to right, and
// the playback time box in the middle. Buttons whose feature is not in the
// program yet are shown disabled.
class ControlPanel : public QFrame {
  Q_OBJECT
 public:
  explicit ControlPanel(QWidget* parent = nullptr);

  // Buttons by name: "open", "save", "wave", "audio", "keys", "editing",
  // "start", "markerBack", "back", "play", "forward", "markerForward", "end",
  // "palette", "active", "sequences", "lyrics", "mode", "playback".
  QToolButton* button(const QString& name) const { return buttons_.value(name); }
  QStringList buttonOrder() const { return order_; }
  void setCurrentTime(double seconds);
  void setTotalTime(double seconds);
  QLineEdit* currentTimeField() const { return currentTime_; }
  // While stopped the time can be typed; while playing a click toggles play.
  void setTimeEditable(bool editable, const QString& tooltip);
  void setPlaying(bool playing);

 signals:
  void timeEntered(const QString& text);
  void timeClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  QLabel* totalTimeLabel() const { return totalTime_; }

 private:
  QToolButton* addButton(QHBoxLayout* row, const QString& name, const QString& text,
                         const QString& icon, const QString& tip);
  QMap<QString, QToolButton*> buttons_;
  QStringList order_;
  QLineEdit* currentTime_ = nullptr;
  QLabel* totalTime_ = nullptr;
};

}  // namespace tival
