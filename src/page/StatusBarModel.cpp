/*
 * Applies changes to the status bar's values and reports them through the changed callback. poll
 * goes through updateStatusBar only when the status or song no longer fits, so steady polling
 * causes no notifications.
 */
#include "page/StatusBarModel.h"

#include <cctype>

namespace tival {

void StatusBarModel::updateStatusBar(std::optional<std::string> statusText,
                                     std::optional<std::string> songName, std::optional<int> offsetMs) {
  if (statusText && !statusText->empty()) {
    std::string s = *statusText;
    // toupper is undefined for negative char values, hence the cast. "playback" becomes
    // "Playback", which also selects the colour.
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    status = s;
    statusColor = (s == "Playback") ? PLAYBACK_COLOR : EDITING_COLOR;
  }
  if (songName) song = songName->empty() ? "No audio loaded" : *songName;
  if (offsetMs) audioOffsetMs = *offsetMs;
  notify();
}

void StatusBarModel::poll(double songTimeSec, bool isPlaying, const std::string& songName) {
  const bool playback = songTimeSec > 0 && isPlaying;
  if (playback && status != "Playback") updateStatusBar("playback");
  else if (!playback && status == "Playback") updateStatusBar("editing");
  // A prefix is enough: "Song A" matches "Song A [/path/Song A.mp3]", so the poll does not replace
  // the longer label.
  if (!songName.empty() && song.rfind(songName, 0) != 0) updateStatusBar(std::nullopt, songName);
}

std::string StatusBarModel::offsetText() const {
  if (!audioOffsetMs || *audioOffsetMs == 0) return {};
  return std::to_string(*audioOffsetMs) + "ms";
}

std::string StatusBarModel::songLabel(const std::string& baseName, const std::string& fullPath) {
  if (fullPath.empty()) return baseName;
  return baseName + " [" + fullPath + "]";
}

}  // namespace tival
