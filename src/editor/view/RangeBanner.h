#pragma once
#include <QLabel>
#include <optional>
#include <string>

namespace tival {

// The status banner of the range modes: centred near the top of its parent
// (80 px down), black at 90 % opacity with bold green text, a green border
// and a soft green glow. It follows the parent's size while shown.
class RangeBanner : public QLabel {
  Q_OBJECT
 public:
  static constexpr int TOP_PX = 80;

  explicit RangeBanner(QWidget* parent);

  // Shows the text, or hides the banner for none (RangeTransfer's banner
  // hook).
  void showText(const std::optional<std::string>& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
};

}  // namespace tival
