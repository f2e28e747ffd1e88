/*
 * Checks the pure functions behind the system information: scoring a timed pass, rating a set of
 * scores, formatting screen values and writing it all as RTF.
 */
#include <gtest/gtest.h>

#include "menus/SystemInfo.h"

namespace tival {
namespace {

using namespace system_info;

TEST(SystemInfoTest, PassesScoreAndRate) {
  // These values fit 100 - ms / 10, held at 0 for slow passes: 250 ms gives 75, and 5000 ms does
  // not go negative.
  EXPECT_EQ(passScore(1000, SQRT_DIVISOR_MS), 0) << "a square-root pass of 1,000 ms scores 0";
  EXPECT_EQ(passScore(5000, SQRT_DIVISOR_MS), 0);
  EXPECT_EQ(passScore(250, SQRT_DIVISOR_MS), 75);
  EXPECT_EQ(passScore(0, ELEMENTS_DIVISOR_MS), 100);
  EXPECT_EQ(passScore(100, ELEMENTS_DIVISOR_MS), 80);

  // The grade follows the rounded mean. For {100, 59} the mean 79.5 becomes 80 and so Excellent;
  // {39, 0} gives 19.5, shown as 20.
  const std::pair<std::vector<int>, const char*> cases[] = {
      {{80, 80, 80}, "80% (Excellent)"},  // a mean of exactly 80
      {{100, 59}, "80% (Excellent)"},     // 79.5 rounds up
      {{79, 79}, "79% (Good)"},
      {{60}, "60% (Good)"},
      {{59, 60, 40}, "53% (Fair)"},
      {{40}, "40% (Fair)"},
      {{39, 0}, "20% (Poor)"},
  };
  for (const auto& [scores, text] : cases) EXPECT_EQ(rating(scores), text);
  EXPECT_EQ(screenText(1600, 1080), "1600 × 1080 pixels");
  EXPECT_EQ(scaleText(1.5), "1.50x (150%)");
  EXPECT_EQ(scaleText(1.25), "1.25x (125%)");
}

TEST(SystemInfoTest, ExportsTheInformationAsRtf) {
  // The braces in the name must come out escaped, since RTF uses them for groups, and the ×
  // becomes a Unicode escape with "?" as fallback.
  SystemInfo info{"llvmpipe {LLVM 15}", screenText(2560, 1440), scaleText(2), "91% (Excellent)"};
  EXPECT_EQ(rtf(info),
            "{\\rtf1\\ansi\\deff0\n"
            "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\n"
            "\\f0\\fs24\n"
            "\\b System Information\\b0\\par\n"
            "\\par\n"
            "\\b GPU:\\b0\\tab llvmpipe \\{LLVM 15\\}\\par\n"
            "\\b Screen Resolution:\\b0\\tab 2560 \\u215? 1440 pixels\\par\n"
            "\\b Display Scale:\\b0\\tab 2.00x (200%)\\par\n"
            "\\par\n"
            "\\b Performance Rating:\\b0\\tab 91% (Excellent)\\par\n"
            "}\n");
}

}  // namespace
}  // namespace tival
