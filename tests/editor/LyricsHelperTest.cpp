/*
 * Checks how song text becomes clickable word chips and how clicked chips become a line to place.
 * setText splits the text into chips and rows, clickChip adds a chip to an ordered selection or
 * takes it out, and placeSelectedLyrics returns the selected words joined with spaces behind a
 * fixed prefix, then marks their chips Placed and empties the selection. Selection order is click
 * order, so the tests click out of reading order. The last tests cover the window width
 * calculation and the position stored as JSON in the settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/LyricsHelper.h"
#include "ports/SettingsStore.h"

namespace tival {
namespace {

using State = LyricsHelper::ChipState;

std::vector<std::string> words(const LyricsHelper& h) {
  std::vector<std::string> out;
  for (const auto& c : h.chips()) out.push_back(c.word);
  return out;
}

std::vector<State> states(const LyricsHelper& h) {
  std::vector<State> out;
  for (const auto& c : h.chips()) out.push_back(c.state);
  return out;
}

// Rows as their chip counts; 0 is a spacer row.
std::vector<std::size_t> rowCounts(const LyricsHelper& h) {
  std::vector<std::size_t> out;
  // Each row must start at the sum of the counts before it, so a spacer has the same start index
  // as the row after it. For "a\n\nb" the rows are (0,1), (1,0), (1,1), and the sum 2 matches the
  // chip count.
  std::size_t next = 0;
  for (const auto& r : h.rows()) {
    EXPECT_EQ(r.first, next) << "rows cover the chips in reading order";
    next += r.count;
    out.push_back(r.count);
  }
  EXPECT_EQ(next, h.chips().size());
  return out;
}

TEST(LyricsHelper, PlacesTheWordsInSelectionOrderAndGreysTheirChips) {
  LyricsHelper h;
  h.setText("Hello world");
  ASSERT_EQ(words(h), (std::vector<std::string>{"Hello", "world"}));
  EXPECT_FALSE(h.hasSelectedLyrics());
  EXPECT_FALSE(h.placeSelectedLyrics());

  // Chip 1 goes first, so the text must read "world Hello"; sorting by chip index would give
  // "Hello world".
  h.clickChip(1);
  h.clickChip(0);
  EXPECT_TRUE(h.hasSelectedLyrics());
  EXPECT_EQ(h.getSelectedLyricsText(), "world Hello");
  EXPECT_EQ(h.placeSelectedLyrics(), "\xF0\x9F\x8E\xA4 world Hello");
  EXPECT_EQ(states(h), (std::vector<State>{State::Placed, State::Placed}));
  EXPECT_FALSE(h.hasSelectedLyrics());
  EXPECT_EQ(h.getSelectedLyricsText(), "");
  EXPECT_FALSE(h.placeSelectedLyrics());  // nothing left to place
}

TEST(LyricsHelper, APlacedChipIsSelectedAgainAndPlacedASecondTime) {
  LyricsHelper h;
  h.setText("la la land");
  h.clickChip(2);
  ASSERT_EQ(h.placeSelectedLyrics(), "\xF0\x9F\x8E\xA4 land");
  h.clickChip(0);
  h.clickChip(2);  // placed → selected, appended after "la"
  // Chips 0 and 1 hold the same word but keep separate states: chip 1 stays Default while chip 0
  // is selected.
  EXPECT_EQ(states(h), (std::vector<State>{State::Selected, State::Default, State::Selected}));
  EXPECT_EQ(h.placeSelectedLyrics(), "\xF0\x9F\x8E\xA4 la land");
  EXPECT_EQ(states(h), (std::vector<State>{State::Placed, State::Default, State::Placed}));
}

TEST(LyricsHelper, ClickingASelectedChipTakesItOutOfTheSelection) {
  LyricsHelper h;
  h.setText("one two three");
  h.clickChip(2);
  h.clickChip(0);
  h.clickChip(1);
  h.clickChip(0);  // deselected: the others keep their order
  EXPECT_EQ(h.selection(), (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(h.getSelectedLyricsText(), "three two");
  EXPECT_EQ(states(h), (std::vector<State>{State::Default, State::Selected, State::Selected}));
  h.clickChip(0);  // selected again: appended at the end
  EXPECT_EQ(h.getSelectedLyricsText(), "three two one");
  // Index 3 is one past the last of three chips: the click reports false and leaves the selection
  // as it was.
  EXPECT_FALSE(h.clickChip(3));
  EXPECT_EQ(h.selection().size(), 3u);
}

TEST(LyricsHelper, SplitsLinesIntoRowsOfWords) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"", {}, {}},
      {"  \t \n\n \r\n", {}, {}},
      {"Hello world", {"Hello", "world"}, {2}},
      {"  Hello \t  world  ", {"Hello", "world"}, {2}},
      {"a b\nc", {"a", "b", "c"}, {2, 1}},
      // Empty lines become spacers, except the last line.
      {"a\n\nb", {"a", "b"}, {1, 0, 1}},
      {"a\n\n\nb\n", {"a", "b"}, {1, 0, 0, 1}},
      {"a\n\n", {"a"}, {1, 0}},
      {"\na", {"a"}, {0, 1}},
      {"a\n   \nb", {"a", "b"}, {1, 0, 1}},
      // Windows line ends: the carriage return is white space, not a letter.
      {"I'm\r\nhere\r\n\r\nnow\r\n", {"I'm", "here", "now"}, {1, 1, 0, 1}},
      // Words as written: punctuation and letters beyond ASCII stay.
      {"Ça va, l'été!", {"Ça", "va,", "l'été!"}, {3}},
      // No-break and ideographic spaces separate words too.
      {"so\xC2\xA0long\xE3\x80\x80" "bye", {"so", "long", "bye"}, {3}},
      {"\xEF\xBB\xBFstart", {"start"}, {1}},
  };
  for (const Case& c : cases) {
    LyricsHelper h;
    h.setText(c.text);
    EXPECT_EQ(words(h), c.words) << c.text;
    EXPECT_EQ(rowCounts(h), c.rows) << c.text;
    // isEmpty follows the words, not the text: white space alone counts as empty.
    EXPECT_EQ(h.isEmpty(), c.words.empty()) << c.text;
  }
}

TEST(LyricsHelper, ATextChangeClearsStatesAndSelectionButTheSameTextKeepsThem) {
  LyricsHelper h;
  h.setText("Hello world");
  h.clickChip(0);
  h.placeSelectedLyrics();
  h.clickChip(1);

  EXPECT_FALSE(h.setText("Hello world"));
  EXPECT_EQ(states(h), (std::vector<State>{State::Placed, State::Selected}));

  // setText compares the raw text, not the words. The added space yields the same two chips, yet
  // their states start over.
  EXPECT_TRUE(h.setText("Hello world "));
  EXPECT_EQ(states(h), (std::vector<State>{State::Default, State::Default}));
  EXPECT_FALSE(h.hasSelectedLyrics());
  EXPECT_EQ(h.text(), "Hello world ");
}

TEST(LyricsHelper, ThousandsOfWordsKeepTheirOrder) {
  std::string text;
  for (int line = 0; line < 500; ++line) {
    for (int w = 0; w < 10; ++w) text += "w" + std::to_string(line * 10 + w) + ' ';
    text += line % 50 == 49 ? "\n\n" : "\n";
  }
  LyricsHelper h;
  h.setText(text);
  ASSERT_EQ(h.chips().size(), 5000u);
  EXPECT_EQ(h.chips()[4321].word, "w4321");
  EXPECT_EQ(h.rows().size(), 500u + 10u);  // a spacer after every 50th line
  // Clicks run backwards in steps of 7: 4999, 4992, down to 1. Each of the first words takes six
  // characters with its space, so 12 characters hold exactly two.
  for (int i = 4999; i > 0; i -= 7) h.clickChip(static_cast<std::size_t>(i));
  EXPECT_EQ(h.selection().front(), 4999u);
  EXPECT_EQ(h.getSelectedLyricsText().substr(0, 12), "w4999 w4992 ");
}

TEST(LyricsWindowWidth, ContentPlusPaddingBetween320AndTheCaps) {
  struct Case {
    int content, window, expected;
  };
  // The order of the limits matters. Content 900 in a window of 300 gives 932, is cut to 80 %,
  // 240, and is then raised to 320; applying the minimum first would leave 240.
  const Case cases[] = {
      {0, 1600, 320},     // never narrower than 320
      {200, 1600, 320},   // 232 < 320
      {500, 1600, 532},   // content + 32
      {1200, 1600, 1000}, // at most 1000
      {900, 1000, 800},   // at most 80 % of the window
      {900, 1001, 800},   // 800.8 rounds down
      {900, 300, 320},    // the minimum wins over 80 % of a narrow window
      {-50, 1600, 320},
  };
  for (const Case& c : cases) EXPECT_EQ(lyricsWindowWidth(c.content, c.window), c.expected) << c.content << " " << c.window;
}

TEST(LyricsPosition, StoredAsXAndYAndReadBack) {
  MemorySettingsStore settings;
  EXPECT_FALSE(loadLyricsPosition(settings));
  storeLyricsPosition(settings, {580, 680});
  EXPECT_EQ(settings.get("norvane_lyrics_palette_position"), R"({"x":580,"y":680})");
  EXPECT_EQ(loadLyricsPosition(settings), (LyricsPosition{580, 680}));
}

TEST(LyricsPosition, StoredTextIsReadAsUntrustedInput) {
  struct Case {
    const char* text;
    std::optional<LyricsPosition> expected;
  };
  // Numbers are rounded to whole ones and held within 1000000 either way, so 1e300 becomes
  // 1000000. 1e999 is beyond the range of a double and yields no position at all, as do strings,
  // booleans and null, which are not converted.
  const Case cases[] = {
      {R"({"x":10,"y":20})", LyricsPosition{10, 20}},
      {R"({"y":20,"x":10,"z":"extra"})", LyricsPosition{10, 20}},
      {R"({"x":10.6,"y":-3.4})", LyricsPosition{11, -3}},
      {R"({"x":1e300,"y":-1e300})", LyricsPosition{1000000, -1000000}},
      {R"({"x":99999999999999999999999,"y":0})", LyricsPosition{1000000, 0}},
      {R"({"x":"10","y":20})", std::nullopt},
      {R"({"x":true,"y":20})", std::nullopt},
      {R"({"x":null,"y":20})", std::nullopt},
      {R"({"x":10})", std::nullopt},
      {R"({"left":10,"top":20})", std::nullopt},
      {R"([10,20])", std::nullopt},
      {R"(42)", std::nullopt},
      {R"({"x":10,"y":20)", std::nullopt},
      {R"({"x":1e999,"y":0})", std::nullopt},
      {"", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseLyricsPosition(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tival
