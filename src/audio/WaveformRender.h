#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ports/SampleBuffer.h"

namespace tival {

inline constexpr std::uint32_t WAVEFORM_BACKGROUND = 0x0B1223;
inline constexpr std::uint32_t WAVEFORM_COLOR = 0x66C2FF;

struct MinMax {
  float min = 0;
  float max = 0;
};

// The smallest and largest of `count` finite samples ({0, 0} for none).
MinMax minMaxOf(const float* samples, std::size_t count);

// One min/max pair per pixel column of a surface `surfaceWidth` px wide that
// stands for `durationSec` of song (drawn compressed when the exact width,
// duration × 200, exceeds it). A rate of 0 counts as 44,100.
std::vector<MinMax> waveformColumns(const std::vector<float>& samples, int sampleRate, double durationSec,
                                    int surfaceWidth);

struct Bar {
  double x = 0;
  double width = 0;
  double height = 0;
  int band = 0;  // band scope: index into BAND_SCOPE_BANDS
};

// RMS volume: one bar per tenth of a second, standing on the bottom edge.
std::vector<Bar> rmsVolumeBars(const std::vector<float>& samples, int sampleRate, double durationSec,
                               int surfaceWidth, int surfaceHeight);

struct ScopeBand {
  std::string_view name;
  double lowHz;
  double highHz;
  std::uint32_t color;
};
inline constexpr std::array<ScopeBand, 7> BAND_SCOPE_BANDS = {{
    {"Sub Bass", 20, 60, 0x1A3A5C},
    {"Bass", 60, 250, 0x2D5280},
    {"Low Mid", 250, 500, 0x3D6AA3},
    {"Mid", 500, 2000, 0x4D82C6},
    {"High Mid", 2000, 4000, 0x5D9AE9},
    {"Presence", 4000, 6000, 0x7DB3FF},
    {"Brilliance", 6000, 20000, 0xA3CCFF},
}};
// The boost of a band, from its lower edge.
double bandScopeBoost(double lowHz);
// Darkened by half for the foot of a tall bar's gradient.
std::uint32_t halfDarker(std::uint32_t rgb);

// Band scope: seven bars per 4 px group, all from the group's RMS.
std::vector<Bar> bandScopeBars(const std::vector<float>& samples, int surfaceWidth, int surfaceHeight);

}  // namespace tival
