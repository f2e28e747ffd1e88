/*
 * Checks saving a grid selection under a name, listing, loading, setting and deleting it. Saving
 * needs a selection and a name that is not blank, and the records lie in an in-memory settings
 * store that a test can also fill with damaged text. Loading switches on a paste mode in the
 * editor state; setting the sequence at a cell ends it, whether the paste succeeds or is refused.
 */
#include <gtest/gtest.h>

#include "editor/Sel.h"
#include "document/CellOps.h"
#include "editor/Sequences.h"
#include "editor/History.h"
#include "ports/SettingsStore.h"
#include "support/EditorHarness.h"

namespace tival {
namespace {

struct Saved : EditorHarness {
  MemorySettingsStore settings;
  // Each reading is one millisecond later than the last, so two saves never share a timestamp and
  // the newest-first order is certain.
  std::int64_t clockMs = 1000;
  Sequences seq{editor, settings, [this] { return clockMs++; }};
  void select(int r0, int c0, int r1, int c1) { sel::set(state, {r0, c0}, {r1, c1}); }
};

TEST(Sequences, SaveListReplaceAndDelete) {
  Saved f;
  EXPECT_FALSE(f.seq.saveSelection("no selection"));
  f.state.gridEls.at(rows::FIRST_WATER, 10).setWater(3);
  f.select(rows::FIRST_WATER, 10, rows::FIRST_WATER + 1, 12);
  EXPECT_FALSE(f.seq.saveSelection("   "));
  ASSERT_TRUE(f.seq.saveSelection("  Rings  "));
  EXPECT_TRUE(f.state.clip.has_value());  // the clipboard holds it too
  f.select(rows::BACK_ROW, 5, rows::BACK_ROW, 5);
  ASSERT_TRUE(f.seq.saveSelection("Empty"));
  // The first "Rings" was three columns wide. This one is a single cell, so the width of 1 below
  // proves that the record was replaced.
  f.select(rows::FIRST_WATER, 10, rows::FIRST_WATER, 10);
  ASSERT_TRUE(f.seq.saveSelection("Rings"));  // replaces the first
  auto list = f.seq.list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Rings");  // newest first
  EXPECT_EQ(list[0].w, 1);
  EXPECT_EQ(list[0].icon(), "\xF0\x9F\x92\xA7 ");
  EXPECT_EQ(list[1].icon(), "");
  f.seq.remove("Rings");
  f.seq.remove("Empty");
  EXPECT_TRUE(f.seq.list().empty());
}

TEST(Sequences, NamesAreCleanedToThirtyWholeCharacters) {
  struct Case {
    std::string typed, stored;
  };
  // Control characters are dropped, not turned into blanks. The limit counts characters, not
  // bytes: 29 letters and one four-byte UTF-8 character make 30, so the second such character goes
  // and none is split.
  const Case cases[] = {
      {"  Chase  ", "Chase"},
      {"a\tb\nc\x01\x7F", "abc"},
      {std::string(10000, 'x'), std::string(30, 'x')},
      {std::string(29, 'e') + "\xF0\x9F\x92\xA7\xF0\x9F\x92\xA7", std::string(29, 'e') + "\xF0\x9F\x92\xA7"},
      {"\x01\x02", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Sequences::cleanName(c.typed), c.stored) << c.typed.substr(0, 12);
}

TEST(Sequences, ADamagedStoreKeepsWhatIsReadable) {
  Saved f;
  f.settings.set(SEQUENCES_KEY, "not json");
  EXPECT_TRUE(f.seq.list().empty());
  // One record is well formed, one has text in place of its cell data and one is a bare number.
  // The timestamp 5 lies below the clock's start of 1000, which puts "good" after the new save.
  f.settings.set(SEQUENCES_KEY, R"({"good":{"data":{"w":1,"h":1,"data":[[null]]},"timestamp":5},
                                    "bad":{"data":"x","timestamp":1},"worse":7})");
  ASSERT_EQ(f.seq.list().size(), 1u);
  f.select(rows::FIRST_WATER, 1, rows::FIRST_WATER, 1);
  ASSERT_TRUE(f.seq.saveSelection("new"));
  const auto list = f.seq.list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "good");
}

TEST(Sequences, PasteModeSetsTheSequenceOrClearsTheClipboard) {
  Saved f;
  f.state.gridEls.at(rows::FIRST_WATER, 10).setWater(4);
  f.select(rows::FIRST_WATER, 10, rows::FIRST_WATER, 10);
  ASSERT_TRUE(f.seq.saveSelection("One"));
  // Saving filled the clipboard too, so it is emptied first; what is pasted later must come from
  // the load.
  sel::clear(f.state);
  f.state.clip.reset();
  ASSERT_TRUE(f.seq.load("One"));
  EXPECT_TRUE(f.state.sequenceReadyToPaste);
  // Presses on cells only open the pop-up; right-clicks do nothing.
  f.editor.pointer().press(CellPos{rows::FIRST_WATER, 40}, PointerButton::Left, {});
  EXPECT_EQ(f.host.events.back(), "sequence popup 2,40");
  f.editor.pointer().contextMenu(CellPos{rows::FIRST_WATER, 10}, {});
  EXPECT_EQ(f.state.gridEls.at(rows::FIRST_WATER, 10).water(), 4);
  f.seq.setSequenceAt(rows::FIRST_WATER, 40);
  EXPECT_EQ(f.state.gridEls.at(rows::FIRST_WATER, 40).water(), 4);
  EXPECT_FALSE(f.state.sequenceReadyToPaste);
  EXPECT_EQ(f.editor.history().entries().back().type, "paste");
  f.seq.load("One");
  f.seq.clearClipboard();
  EXPECT_FALSE(f.state.clip.has_value());
  EXPECT_FALSE(f.state.sequenceReadyToPaste);
}

TEST(Sequences, AWaveSequenceSetOffTheWaveRowIsRefusedAndTheModeEnds) {
  Saved f;
  WaveConfig c;
  c.action1.group = "all";
  c.action1.action = "all-on";
  c.timer = 0.3;
  c.startCol = 20;
  setWaveSpan(f.state.gridEls, 20, 22, c);
  f.select(rows::WAVE, 20, rows::WAVE, 22);
  ASSERT_TRUE(f.seq.saveSelection("Wave"));
  ASSERT_TRUE(f.seq.load("Wave"));
  f.seq.setSequenceAt(rows::FIRST_WATER, 50);
  EXPECT_EQ(f.dialogs.alerts.back(), WAVE_ROW_ONLY_MESSAGE);
  EXPECT_FALSE(f.state.sequenceReadyToPaste);
  EXPECT_FALSE(f.state.gridEls.at(rows::FIRST_WATER, 50).has(cellflags::WAVE_MARKED));
}

}  // namespace
}  // namespace tival
