#pragma once
#include <QImage>
#include <string>
#include <vector>

#include "ports/SampleBuffer.h"
#include "audio/WaveformRender.h"

namespace tival {

// Draws the waveform band's picture into its surface (QImage, ARGB32).
namespace waveform {

QImage makeSurface(double durationSec);  // min(duration × 200, 32000) × 50; null when < 1 px
void drawPlaceholder(QImage& surface);
// Min/max line per pixel column in #66c2ff on #0b1223.
void drawWaveform(QImage& surface, const std::vector<float>& samples, int sampleRate, double durationSec);
// The same from the columns' minima and maxima already found (one per
// pixel column of the surface).
void drawColumns(QImage& surface, const std::vector<MinMax>& columns);
void drawRmsVolume(QImage& surface, const std::vector<float>& samples, int sampleRate, double durationSec);
void drawBandScope(QImage& surface, const std::vector<float>& samples);

}  // namespace waveform
}  // namespace tival
