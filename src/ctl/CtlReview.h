#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tival {

// One coloured piece of the review text.
struct ReviewPiece {
  std::string text;
  std::uint32_t color = 0xDDDDDD;  // 0xRRGGBB
  bool isBold = false;
  bool isItalic = false;
  bool isSearchable = true;  // times are not searched
  bool isHighlighted = false;
  bool isColourValue = false;  // the six digits of a light colour, drawn in that colour
};

// A line of the review: its pieces, blanks between them.
struct ReviewLine {
  std::vector<ReviewPiece> pieces;
};

// The CTL review's model: the generated text, coloured by command family and
// searchable. The window only draws it.
class CtlReview {
 public:
  explicit CtlReview(const std::string& ctlText);

  // One "-" per command.
  std::string title() const { return "CTL File Review - Commands = " + std::to_string(commandCount_); }
  const std::vector<ReviewLine>& lines() const { return lines_; }

  // Highlights every searchable piece containing `query` (case-insensitive,
  // surrounding blanks ignored) and returns the number highlighted.
  int search(const std::string& query);
  // "N match" / "N matches" (green), "No matches" (red), or "" for no query.
  const std::string& resultText() const { return resultText_; }
  std::uint32_t resultColor() const { return resultColor_; }

  struct LegendItem {
    std::vector<ReviewPiece> sample;
    std::string label;
  };
  static const std::vector<LegendItem>& legend();

  // The pieces of one command, by the first colouring rule that matches.
  static std::vector<ReviewPiece> colorCommand(const std::string& command);

 private:
  std::vector<ReviewLine> lines_;
  int commandCount_ = 0;
  std::string resultText_;
  std::uint32_t resultColor_ = 0;
};

}  // namespace tival
