#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/Dialogs.h"

namespace tival {

// One request to the shared message box, as the view shows it.
struct MessageBoxRequest {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // the first is the primary button
  bool hasField = false;             // prompts carry a one-line text field
  std::string fieldDefault;
};

// Draws the message box; the controller tells it what to show.
class MessageBoxPresenter {
 public:
  virtual ~MessageBoxPresenter() = default;
  virtual void present(const MessageBoxRequest& request) = 0;
  virtual void dismiss() = 0;
};

// The shared modal message box. One request is shown at a time; a request
// made while another is open waits its turn, so none is ever left
// unanswered. The view reports the pressed button (or Escape) to `answer`.
class MessageBoxController final : public Dialogs {
 public:
  explicit MessageBoxController(MessageBoxPresenter& presenter) : presenter_(presenter) {}

  void show(const std::string& title, const std::string& message, std::vector<std::string> buttons,
            std::function<void(const std::string&)> done) override;
  void customAlert(const std::string& message, std::function<void()> done = {}) override;
  void customConfirm(const std::string& message, std::function<void(bool)> done) override;
  void customPrompt(const std::string& title, const std::string& message,
                    const std::string& defaultValue,
                    std::function<void(std::optional<std::string>)> done) override;

  // The user pressed button `index` (with the field's text for prompts).
  void answer(std::size_t index, const std::string& fieldText = {});
  // Enter: the primary button. Escape: cancel (the last button).
  void acceptDefault(const std::string& fieldText = {}) { answer(0, fieldText); }
  void escape();

  bool isOpen() const { return current_.has_value(); }
  const MessageBoxRequest* currentRequest() const { return current_ ? &current_->request : nullptr; }
  std::size_t waitingCount() const { return waiting_.size(); }

 private:
  struct Pending {
    MessageBoxRequest request;
    std::function<void(std::optional<std::size_t> index, const std::string& text)> resolve;
  };
  void enqueue(Pending pending);
  void finish(std::optional<std::size_t> index, const std::string& text);

  MessageBoxPresenter& presenter_;
  std::optional<Pending> current_;
  std::deque<Pending> waiting_;
};

}  // namespace tival
