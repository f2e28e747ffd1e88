#pragma once
#include <functional>
#include <optional>

#include "document/WaveConfig.h"
#include "editor/WaveDialogModel.h"
#include "editor/WavePreview.h"
#include "widgets/WindowOverlay.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace tival {

class FloatingPanel;

// The Wave Builder: the two action cards, Combine and Preview, the edit
// mode (group valves or an imported sequence), the time sliders and
// Add Wave / Cancel, over the window. It covers the window without
// darkening it (the simulator shows the preview), so the grid and the
// bands take no pointer input while it is open; a click beside the panel, Escape or
// Cancel closes it, and closing ends a running preview.
class WaveBuilderDialog : public WindowOverlay {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void(const WaveConfig&)> addWave;
    std::function<void(const WavePreview::Request&, std::function<void()> ended)> preview;
    std::function<void()> stopPreview;
    // Import Sequence: `done(true)` once imported (the dialog closes).
    std::function<void(std::function<void(bool imported)> done)> importSequence;
  };

  // Opens it over `window` for `selectedCells` cells from `firstCol`,
  // closing one already open.
  static WaveBuilderDialog* open(QWidget* window, int selectedCells, int firstCol,
                                 const std::optional<WaveConfig>& existing, Hooks hooks);
  static WaveBuilderDialog* openOver(QWidget* window);

  const WaveDialogModel& model() const { return model_; }
  QWidget* panel() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void placePanel() override;
  // Closing ends a running preview.
  void dismissed() override;

 private:
  WaveBuilderDialog(QWidget* window, int selectedCells, int firstCol, const std::optional<WaveConfig>& existing,
                    Hooks hooks);
  QWidget* buildCard(int action);
  QWidget* buildMiddle();
  QWidget* buildRight();
  void showCard(int action);
  void startPreview();
  void chooseImport();
  void addWave();
  // Every button, slider and text from the model.
  void sync();

  WaveDialogModel model_;
  int firstCol_;
  Hooks hooks_;
  FloatingPanel* panel_ = nullptr;
  QStackedWidget* cards_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QRadioButton* groupValves_ = nullptr;
  QRadioButton* importMode_ = nullptr;
  QSlider* fireworks_ = nullptr;
  QSlider* adjustment_ = nullptr;
  QSlider* extend_ = nullptr;
  QLabel* fireworksText_ = nullptr;
  QLabel* adjustmentText_ = nullptr;
  QLabel* extendText_ = nullptr;
  QLabel* totalText_ = nullptr;
  bool previewing_ = false;
};

}  // namespace tival
