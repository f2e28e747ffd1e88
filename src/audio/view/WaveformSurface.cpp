/*
 * Paints the pictures of a song that the waveform band can show: a placeholder, a min/max
 * waveform, volume bars or frequency bars. Each drawing function works on a surface the caller
 * owns, wipes it to the background first, and takes its columns or bars from helpers that only
 * compute geometry. A null surface is left alone, so the result of makeSurface can be passed on
 * unchecked.
 */
#include "audio/view/WaveformSurface.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "audio/SongRules.h"

namespace tival::waveform {

QImage makeSurface(double durationSec) {
  const int w = waveformSurfaceWidth(durationSec);
  // A song too short for one pixel column gives a null image.
  if (w < 1) return {};
  QImage image(w, WAVEFORM_SURFACE_H, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor::fromRgb(WAVEFORM_BACKGROUND));
  return image;
}

void drawPlaceholder(QImage& surface) {
  if (surface.isNull()) return;
  surface.fill(QColor::fromRgb(WAVEFORM_BACKGROUND));
  // Under 10 pixels only the background is left.
  if (surface.width() < 10) return;
  QPainter p(&surface);
  QPen dash(QColor(0x3A, 0x5A, 0x7A));
  dash.setDashPattern({8, 8});
  p.setPen(dash);
  const int mid = surface.height() / 2;
  p.drawLine(0, mid, surface.width(), mid);
  QFont f = p.font();
  // The alpha bits must be set, or the pixels would be transparent.
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(QColor(0x4A, 0x7A, 0x9B));
  p.drawText(surface.rect(), Qt::AlignCenter, QStringLiteral("Waveform preview unavailable for large files"));
}

void drawWaveform(QImage& surface, const std::vector<float>& samples, int sampleRate, double durationSec) {
  if (surface.isNull()) return;
  drawColumns(surface, waveformColumns(samples, sampleRate, durationSec, surface.width()));
}

void drawColumns(QImage& surface, const std::vector<MinMax>& columns) {
  if (surface.isNull()) return;
  surface.fill(QColor::fromRgb(WAVEFORM_BACKGROUND));
  // One vertical line per pixel column, written straight into the pixels:
  // 32,000 columns stay well inside a frame's time.
  const QRgb color = 0xFF000000u | WAVEFORM_COLOR;
  const double mid = surface.height() / 2.0;
  const int width = std::min(surface.width(), static_cast<int>(columns.size()));
  // Image rows grow downwards, so c.min gives the upper end. At height 50, mid is 25: min -0.5 and
  // max 0.5 fill rows 12 to 37, and silence still fills row 25.
  for (int x = 0; x < width; ++x) {
    const MinMax& c = columns[static_cast<size_t>(x)];
    int top = static_cast<int>(std::floor(mid + c.min * mid));
    int bottom = static_cast<int>(std::ceil(mid + c.max * mid));
    // Keeping top at most height - 1 leaves room for bottom, which is at least top + 1.
    top = std::clamp(top, 0, surface.height() - 1);
    bottom = std::clamp(bottom, top + 1, surface.height());
    for (int y = top; y < bottom; ++y) reinterpret_cast<QRgb*>(surface.scanLine(y))[x] = color;
  }
}

void drawRmsVolume(QImage& surface, const std::vector<float>& samples, int sampleRate, double durationSec) {
  if (surface.isNull()) return;
  surface.fill(QColor::fromRgb(WAVEFORM_BACKGROUND));
  QPainter p(&surface);
  const QColor color = QColor::fromRgb(WAVEFORM_COLOR);
  for (const Bar& b : rmsVolumeBars(samples, sampleRate, durationSec, surface.width(), surface.height()))
    p.fillRect(QRectF(b.x, surface.height() - b.height, b.width, b.height), color);
}

void drawBandScope(QImage& surface, const std::vector<float>& samples) {
  if (surface.isNull()) return;
  surface.fill(QColor::fromRgb(WAVEFORM_BACKGROUND));
  QPainter p(&surface);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Bar& b : bandScopeBars(samples, surface.width(), surface.height())) {
    const std::uint32_t rgb = BAND_SCOPE_BANDS[static_cast<size_t>(b.band)].color;
    const QRectF r(b.x, surface.height() - b.height, b.width, b.height);
    // Bars up to 5 pixels high get the flat band colour instead of the fade.
    if (b.height > 5) {
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, QColor::fromRgb(rgb));
      g.setColorAt(1, QColor::fromRgb(halfDarker(rgb)));
      p.fillRect(r, g);
    } else {
      p.fillRect(r, QColor::fromRgb(rgb));
    }
  }
}

}  // namespace tival::waveform
