#pragma once
// A song that decodes like real music, made with the ffmpeg program: a bass
// line, a chord pad with vibrato, a plucked lead and a beat of noise bursts
// over pink noise, in stereo with the parts panned apart. Two steady sine
// tones compress and decode far more cheaply than a mix of instruments.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tival::bench {

// Writes `seconds` of it at 48 kHz to `path` with the ffmpeg `codec`
// (libmp3lame, libvorbis, pcm_s16le…), once: an existing file is kept.
inline bool makeMusicLikeSong(const std::string& path, int seconds, const std::string& codec) {
  if (std::filesystem::exists(path)) return true;
  // Notes change every half second (t·2 rounded down picks the step).
  const std::string bass = "0.30*sin(2*PI*(55+27.5*mod(floor(t*2),4))*t)";
  const std::string pad =
      "0.10*(sin(2*PI*220*t+2*sin(2*PI*5*t))+sin(2*PI*277.2*t+2*sin(2*PI*5.3*t))+sin(2*PI*329.6*t))";
  const std::string lead = "0.20*sin(2*PI*(440+110*mod(floor(t*4),5))*t)*exp(-8*mod(t,0.25))";
  const std::string left = bass + "+" + pad + "+" + lead;
  const std::string right = bass + "+0.8*(" + pad + ")+0.6*(" + lead + ")";
  const std::string cmd =
      "ffmpeg -loglevel error -y -f lavfi -i \"aevalsrc='" + left + "|" + right + "':s=48000:d=" +
      std::to_string(seconds) + "\" -f lavfi -i \"anoisesrc=color=pink:amplitude=0.08:r=48000:d=" +
      std::to_string(seconds) + "\" -filter_complex \"[1]volume='0.4+0.6*exp(-20*mod(t,0.5))':eval=frame[n];" +
      "[n]aformat=channel_layouts=mono,pan=stereo|c0=c0|c1=0.7*c0[ns];[0][ns]amix=inputs=2:normalize=0\" " +
      "-ar 48000 -ac 2 -c:a " + codec + " '" + path + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::filesystem::remove(path);
    return false;
  }
  return true;
}

}  // namespace tival::bench
