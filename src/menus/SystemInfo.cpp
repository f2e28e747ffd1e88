/*
 * Turns measurements into the texts of the system information and writes them as an RTF document.
 * Timed passes are scored by passScore(), and rating() averages the scores into one percentage
 * with a word. The functions keep no state between calls.
 */
#include "menus/SystemInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tival::system_info {

int passScore(double elapsedMs, double divisorMs) {
  // With a divisor of 10, a pass of 250 ms scores 100 - 25 = 75, and one of 1000 ms or more scores
  // 0.
  const double score = 100.0 - elapsedMs / divisorMs;
  return static_cast<int>(std::lround(std::clamp(score, 0.0, 100.0)));
}

std::string rating(const std::vector<int>& passScores) {
  if (passScores.empty()) return "Testing...";
  const double mean = std::accumulate(passScores.begin(), passScores.end(), 0.0) / passScores.size();
  const int score = static_cast<int>(std::lround(mean));
  // The word is chosen from the rounded score, so it agrees with the number shown: passes of 79
  // and 80 average 79.5, which gives 80% (Excellent).
  const char* word = score >= 80 ? "Excellent" : score >= 60 ? "Good" : score >= 40 ? "Fair" : "Poor";
  return std::to_string(score) + "% (" + word + ")";
}

std::string screenText(int width, int height) {
  return std::to_string(width) + " \xC3\x97 " + std::to_string(height) + " pixels";
}

std::string scaleText(double ratio) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2fx (%ld%%)", ratio, std::lround(ratio * 100));
  return text;
}

double timeSquareRootPass() {
  const auto start = std::chrono::steady_clock::now();
  // Storing the sum in a volatile keeps the compiler from removing the loop as unused work, which
  // would leave nothing to time.
  volatile double sum = 0;
  double local = 0;
  for (int i = 0; i < 1'000'000; ++i) local += std::sqrt(static_cast<double>(i));
  sum = local;
  (void)sum;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

namespace {

// A value as RTF text: a backslash, "{" and "}" escaped, every character beyond
// ASCII as \uN? (UTF-16 units, signed), so "×" reads as "×" in any reader.
std::string rtfText(const std::string& utf8) {
  std::string out;
  // RTF takes signed 16-bit numbers here, so 0xD83D (55357) is written as -10179. The ? is what a
  // reader without Unicode support shows instead.
  auto unit = [&out](long u) { out += "\\u" + std::to_string(u > 32767 ? u - 65536 : u) + "?"; };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c == '\\' || c == '{' || c == '}') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // For "×", bytes C3 97, the lead gives 3 and one more byte follows: 3 * 64 + 23 = 215.
    long cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
    std::size_t j = 1;
    // Stops at the end of the string, so a sequence cut short is not read past its last byte.
    for (; j <= static_cast<std::size_t>(extra) && i + j < utf8.size(); ++j) cp = (cp << 6) | (utf8[i + j] & 0x3F);
    i += j;
    if (extra == 0) cp = 0xFFFD;  // a stray continuation byte
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace

std::string rtf(const SystemInfo& info) {
  std::string text;
  // The first line opens the RTF group and the last closes it; an unescaped brace in a value would
  // upset that pairing, hence rtfText().
  for (const std::string& line : {std::string("{\\rtf1\\ansi\\deff0"), std::string("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"),
                                  std::string("\\f0\\fs24"), std::string("\\b System Information\\b0\\par"),
                                  std::string("\\par"), "\\b GPU:\\b0\\tab " + rtfText(info.gpu) + "\\par",
                                  "\\b Screen Resolution:\\b0\\tab " + rtfText(info.screen) + "\\par",
                                  "\\b Display Scale:\\b0\\tab " + rtfText(info.scale) + "\\par", std::string("\\par"),
                                  "\\b Performance Rating:\\b0\\tab " + rtfText(info.rating) + "\\par", std::string("}")}) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace tival::system_info
