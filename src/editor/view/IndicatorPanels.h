#pragma once
#include <QFrame>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>

#include "widgets/FloatingPanel.h"

class QLabel;

namespace tival {

class ColumnPreview;
class Scheduler;
class SettingsStore;

// "Cell Click Debug:" — the column last previewed, its time and its CTL
// commands, in a small panel at the bottom centre of the window. Hidden
// until the user turns it on; a click previews its column again.
class DebugPanel : public QFrame {
  Q_OBJECT
 public:
  DebugPanel(ColumnPreview& preview, std::function<void(int col)> renderColumn, QWidget* parent);

  // Redraws from the preview's debug state (cheap; does nothing while hidden).
  void refresh();
  void setShown(bool on);
  QString commandsText() const;
  QString timeText() const;
  QString columnText() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  ColumnPreview& preview_;
  std::function<void(int)> renderColumn_;
  QLabel* column_;
  QLabel* time_;
  QLabel* commands_;
};

// "💧 Active Water": the water rows running at the current column and the
// sweep settings in force there.
class ActiveWaterPalette : public FloatingPanel {
  Q_OBJECT
 public:
  static constexpr const char* POSITION_KEY = "norvane_water_palette_position";
  static constexpr int SHOW_LEFT = 320;
  static constexpr int SHOW_TOP = 680;
  static constexpr int RESIZE_DELAY_MS = 100;

  ActiveWaterPalette(ColumnPreview& preview, SettingsStore& settings, Scheduler& scheduler,
                     std::function<int()> currentColumn, QWidget* parent);
  ~ActiveWaterPalette() override;

  // The A key, the toolbar and "×".
  void toggle();
  // Redraws the list the preview last computed (does nothing while hidden).
  void refresh();
  // The host window was resized: the saved position is applied again
  // shortly after, while the palette is shown.
  void hostResized();
  // The stored position, if any and well-formed.
  std::optional<QPoint> storedPosition() const;
  QString listText() const;

 private:
  void applyStoredPosition();
  ColumnPreview& preview_;
  SettingsStore& settings_;
  Scheduler& scheduler_;
  std::function<int()> currentColumn_;
  QLabel* list_;
  std::uint64_t resizeTimer_ = 0;
};

}  // namespace tival
