#pragma once
#include <string>

namespace tival {

// The "Status:" item of the status bar, as the core sees it.
class StatusBar {
 public:
  virtual ~StatusBar() = default;
  virtual std::string statusText() const = 0;
  virtual std::string statusColor() const = 0;  // "" for the default colour
  virtual void setStatus(const std::string& text, const std::string& color) = 0;
};

}  // namespace tival
