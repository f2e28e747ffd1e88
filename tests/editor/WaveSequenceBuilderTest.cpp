/*
 * Checks the builder's grid, in which a cell is blank, '1' or '0', and the editing done on it.
 * Clicks set a rectangular selection that copy, cut and delete work on, and paste starts at the
 * selected cell. Values, selection and clipboard are separate state: closing drops the selection
 * but keeps the values, while opening empties the grid.
 */
#include <gtest/gtest.h>

#include "editor/WaveSequenceBuilder.h"

namespace tival {
namespace {

WaveGridRect rect(int r0, int c0, int r1, int c1) { return {{r0, c0}, {r1, c1}}; }

// Counts the cells holding a value.
int filled(const WaveSequenceBuilder& b) {
  int n = 0;
  // A blank is the null character, so a typed '0' counts as filled.
  for (const WaveBuilderRow& row : b.grid())
    for (char v : row) n += v != 0;
  return n;
}

TEST(WaveSeqBuilder, TypingTakesOnlyOneZeroOrNothingAndSelectsTheCell) {
  WaveSequenceBuilder b;
  b.open();
  EXPECT_TRUE(b.type({5, 7}, '1'));
  EXPECT_EQ(b.selection(), rect(5, 7, 5, 7));
  // Each character is tried on a blank cell and on a filled one, to show that a refusal neither
  // writes nor erases.
  for (char refused : {'2', 'a', ' ', '-', '='}) {
    EXPECT_FALSE(b.type({6, 8}, refused)) << refused;
    EXPECT_FALSE(b.type({5, 7}, refused)) << refused;
  }
  EXPECT_EQ(b.value({5, 7}), '1');
  EXPECT_EQ(b.selection(), rect(5, 7, 5, 7)) << "a refused character selects nothing";
  EXPECT_TRUE(b.type({6, 8}, '0'));
  EXPECT_EQ(b.value({6, 8}), '0');
  EXPECT_TRUE(b.type({5, 7}, 0));
  EXPECT_EQ(b.value({5, 7}), 0);
  EXPECT_EQ(filled(b), 1);
}

TEST(WaveSeqBuilder, DoubleClickCyclesBlankOneZero) {
  WaveSequenceBuilder b;
  const char expected[] = {'1', '0', 0, '1'};
  for (char v : expected) {
    // This is the last cell of the grid, so the cycle is also checked at the far corner.
    b.cycle({99, 49});
    EXPECT_EQ(b.value({99, 49}), v);
  }
  EXPECT_EQ(filled(b), 1);
}

TEST(WaveSeqBuilder, ShiftClickSpansFromTheSelectionsTopLeft) {
  WaveSequenceBuilder b;
  b.click({4, 4}, true);
  EXPECT_EQ(b.selection(), rect(4, 4, 4, 4)) << "nothing selected: just the cell";
  b.click({10, 9}, true);
  EXPECT_EQ(b.selection(), rect(4, 4, 10, 9));
  // The anchor is the present top-left, not the cell clicked first. After this click it moves to
  // (2, 4), which is why the next one, at (1, 1), ends at row 2 and column 4.
  b.click({2, 6}, true);  // from the top-left (4, 4), above and to the right of it
  EXPECT_EQ(b.selection(), rect(2, 4, 4, 6));
  b.click({1, 1}, true);
  EXPECT_EQ(b.selection(), rect(1, 1, 2, 4));
  b.click({3, 3}, false);
  EXPECT_EQ(b.selection(), rect(3, 3, 3, 3));
  b.clearSelection();  // Escape
  EXPECT_FALSE(b.selection());
}

TEST(WaveSeqBuilder, PasteIsCutAtTheGridsEdges) {
  WaveSequenceBuilder b;
  // Six of the nine cells are filled, and each row has a blank in another place, so a shifted or
  // turned paste would show.
  const char values[3][3] = {{'1', '0', 0}, {0, '1', '1'}, {'0', 0, '0'}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b.type({r, c}, values[r][c]);
  b.click({0, 0}, false);
  b.click({2, 2}, true);
  b.copy();
  b.type({98, 48}, '0');
  b.type({98, 49}, '1');
  b.type({99, 48}, '1');  // pasted over by a blank
  // Two rows and two columns remain from here, so just the upper left quarter of the block fits:
  // '1', '0', blank, '1'.
  b.click({98, 48}, false);
  b.paste();
  EXPECT_EQ(b.value({98, 48}), '1');
  EXPECT_EQ(b.value({98, 49}), '0');
  EXPECT_EQ(b.value({99, 48}), 0);
  EXPECT_EQ(b.value({99, 49}), '1');
  EXPECT_EQ(filled(b), 6 + 3) << "the source cells and three pasted values, nothing wrapped around";

  b.click({50, 0}, false);
  b.paste();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.value({50 + r, c}), values[r][c]) << r << "," << c;
}

TEST(WaveSeqBuilder, CutEmptiesAndDeleteForgetsTheClipboard) {
  WaveSequenceBuilder b;
  b.type({0, 0}, '1');
  b.type({0, 1}, '0');
  b.click({0, 0}, false);
  b.click({0, 1}, true);
  b.cut();
  EXPECT_EQ(filled(b), 0);
  b.click({5, 5}, false);
  b.paste();
  EXPECT_EQ(b.value({5, 5}), '1');
  EXPECT_EQ(b.value({5, 6}), '0');

  b.click({5, 5}, true);
  ASSERT_TRUE(b.hasClipboard());
  // Deleting also discards the copied block, so the later paste adds nothing and the '0' at (5, 6)
  // is the one value left.
  b.deleteSelection();
  EXPECT_EQ(b.value({5, 5}), 0);
  EXPECT_EQ(b.value({5, 6}), '0') << "outside the selection";
  EXPECT_FALSE(b.hasClipboard());
  b.click({7, 7}, false);
  b.paste();
  EXPECT_EQ(filled(b), 1) << "nothing left to paste";
}

TEST(WaveSeqBuilder, OpeningStartsEmptyAndClosingDropsTheSelection) {
  WaveSequenceBuilder b;
  b.type({1, 1}, '1');
  b.close();
  EXPECT_FALSE(b.selection());
  EXPECT_EQ(b.value({1, 1}), '1');
  b.click({2, 2}, false);
  b.open();
  EXPECT_EQ(filled(b), 0);
  EXPECT_FALSE(b.selection());
}

}  // namespace
}  // namespace tival
