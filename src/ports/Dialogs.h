#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tival {

// The shared message box as the editor uses it. Every call completes through
// its callback exactly once, on the UI thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Shows `title` and `message` with the given buttons (the first is the
  // primary one; an empty list means one "OK"); reports the pressed text.
  virtual void show(const std::string& title, const std::string& message,
                    std::vector<std::string> buttons,
                    std::function<void(const std::string&)> done) = 0;
  virtual void customAlert(const std::string& message, std::function<void()> done = {}) = 0;
  virtual void customConfirm(const std::string& message, std::function<void(bool)> done) = 0;
  // Reports the field's text for OK (possibly empty), nothing for Cancel.
  virtual void customPrompt(const std::string& title, const std::string& message,
                            const std::string& defaultValue,
                            std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace tival
