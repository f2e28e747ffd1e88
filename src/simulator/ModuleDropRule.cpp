// The module drops' style rule: the most numerous strokes of a full fountain,
// so besides the one-drop form there is one that styles four drops at a time
// in AVX2 registers. Both do the same double-precision operations in the
// same order (no fused multiply-adds, minima and maxima with the same
// operand order, the same rounding), so they give the same keys and shapes
// bit for bit and the picture does not depend on the processor.
#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "simulator/FrameRenderer.h"
#include "simulator/SimulatorCore.h"
#include "util/CpuFeatures.h"

namespace tival {

bool FrameRenderer::styleModuleDrop(const ModuleDrops& d, std::size_t i, Styled& out) const {
  const DropStyle style = moduleDropStyle(d.vx[i], d.vy[i], d.baseY[i] - d.y[i], lighting_.isBackRowOn(),
                                          d.effectiveStroke, d.particleSize, d.sizeFactor);
  const double speed = std::sqrt(double(d.vx[i]) * d.vx[i] + double(d.vy[i]) * d.vy[i]);
  // At rest the direction of motion is taken as 0°: a 1 px tail to the left.
  const double cosPhi = speed > 0.0 ? d.vx[i] / speed : 1.0;
  const double sinPhi = speed > 0.0 ? d.vy[i] / speed : 0.0;
  return styleOf(tinted(lighting_.moduleDropColour(d.x[i], d.y[i])), style.opacity, style.width,
                 d.x[i] - style.streakLength * cosPhi, d.y[i] - style.streakLength * sinPhi, d.x[i], d.y[i], out);
}

void FrameRenderer::styleModuleDrops(const ModuleDrops& drops, std::size_t from, std::size_t to,
                                     std::uint64_t* keys, Shape* shapes, bool isVectorAllowed) const {
  std::size_t i = from;
#if defined(__x86_64__)
  if (isVectorAllowed && hasAvx2()) i = styleModuleDropsAvx2(drops, from, to, keys, shapes);
#else
  (void)isVectorAllowed;
#endif
  styleEach([&](std::size_t k, Styled& out) { return styleModuleDrop(drops, k, out); }, i, to, keys, shapes);
}

#if defined(__x86_64__)

// Everything below is built for AVX2 (each function carries the target, so
// gcc and clang agree; no lambdas, which would not inherit it) and is called
// only where the processor has it.

namespace {

// One colour channel per register, four drops.
struct Colour4 {
  __m256d r, g, b;
};

__attribute__((target("avx2"))) inline __m256d splat(double v) { return _mm256_set1_pd(v); }

__attribute__((target("avx2"))) inline Colour4 splat(Rgb c) {
  return {splat(c.r), splat(c.g), splat(c.b)};
}

__attribute__((target("avx2"))) inline __m256d pick(__m256d mask, __m256d yes, __m256d no) {
  return _mm256_blendv_pd(no, yes, mask);
}

__attribute__((target("avx2"))) inline Colour4 pick(__m256d mask, const Colour4& yes, const Colour4& no) {
  return {pick(mask, yes.r, no.r), pick(mask, yes.g, no.g), pick(mask, yes.b, no.b)};
}

__attribute__((target("avx2"))) inline __m256d absolute(__m256d v) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
}

// floor(v + 0.5), the rules' rounding.
__attribute__((target("avx2"))) inline __m256d nearest4(__m256d v) {
  return _mm256_floor_pd(_mm256_add_pd(v, splat(0.5)));
}

// nearest(x·wa + y·wb) for one channel.
__attribute__((target("avx2"))) inline __m256d mixChannel(__m256d x, __m256d wa, __m256d y, __m256d wb) {
  return nearest4(_mm256_add_pd(_mm256_mul_pd(x, wa), _mm256_mul_pd(y, wb)));
}

// nearest(a·wa + b·wb) per channel.
__attribute__((target("avx2"))) inline Colour4 mix4(const Colour4& a, __m256d wa, const Colour4& b, __m256d wb) {
  return {mixChannel(a.r, wa, b.r, wb), mixChannel(a.g, wa, b.g, wb), mixChannel(a.b, wa, b.b, wb)};
}

// A colour channel held to 0…255.
__attribute__((target("avx2"))) inline __m256d clampChannel(__m256d v) {
  return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), splat(255.0));
}

// The water tint of one channel: nearest(0.7·c + 0.3·shifted).
__attribute__((target("avx2"))) inline __m256d tintChannel(__m256d c, __m256d shifted) {
  return nearest4(_mm256_add_pd(_mm256_mul_pd(splat(0.7), c), _mm256_mul_pd(splat(0.3), shifted)));
}

// std::lround of values that are not negative: half away from zero.
__attribute__((target("avx2"))) inline __m256d roundHalfUp(__m256d v) {
  const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(v, whole), splat(0.5), _CMP_GE_OQ);
  return _mm256_add_pd(whole, _mm256_and_pd(up, splat(1.0)));
}

// Small whole numbers (0 ≤ v < 2^31) to 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i toInt64(__m256d v) {
  return _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(v));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t FrameRenderer::styleModuleDropsAvx2(const ModuleDrops& d,
                                                                                std::size_t from, std::size_t to,
                                                                                std::uint64_t* keys,
                                                                                Shape* shapes) const {
  const Lighting& light = lighting_;
  const bool isBackRowOn = light.isBackRowOn_;
  const __m256d zero = _mm256_setzero_pd(), one = splat(1.0);
  const __m256d seam = splat(Lighting::SEAM_HALF_WIDTH), seamWidth = splat(2.0 * Lighting::SEAM_HALF_WIDTH);
  const double c4 = light.centres_[3];
  const bool isShLeftOn = !light.spoutHelixLeft_.isBlack(), isShRightOn = !light.spoutHelixRight_.isBlack();
  const bool isDoveLeftOn = light.isDoveOn_ && !light.doveLeft_.isBlack();
  const bool isDoveRightOn = light.isDoveOn_ && !light.doveRight_.isBlack();
  const int centreCount = light.centreCount_;

  std::size_t i = from;
  for (; i + 4 <= to; i += 4) {
    const __m128 xf = _mm_loadu_ps(d.x + i), yf = _mm_loadu_ps(d.y + i);
    const __m256d x = _mm256_cvtps_pd(xf), y = _mm256_cvtps_pd(yf);
    const __m256d vx = _mm256_cvtps_pd(_mm_loadu_ps(d.vx + i)), vy = _mm256_cvtps_pd(_mm_loadu_ps(d.vy + i));
    // The height above the nozzle is a single-precision difference.
    const __m256d height = _mm256_cvtps_pd(_mm_sub_ps(_mm_loadu_ps(d.baseY + i), yf));

    // ---- moduleDropStyle -------------------------------------------------
    const __m256d speed = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(vx, vx), _mm256_mul_pd(vy, vy)));
    // std::max(0, h) and std::min(1, v): the operand returned on a tie or
    // NaN is the second one, as std::max(a, b) returns a unless a < b.
    const __m256d hf = _mm256_min_pd(_mm256_div_pd(_mm256_max_pd(height, zero), splat(200.0)), one);
    const __m256d sf = _mm256_min_pd(_mm256_div_pd(speed, splat(500.0)), one);
    const __m256d grow = _mm256_add_pd(splat(0.8), _mm256_mul_pd(splat(0.4), sf));
    __m256d opacity, width;
    if (isBackRowOn) {
      opacity = _mm256_add_pd(_mm256_add_pd(splat(0.6), _mm256_mul_pd(splat(0.2), hf)),
                              _mm256_mul_pd(splat(0.3), sf));
      width = _mm256_mul_pd(splat(d.effectiveStroke), grow);
      width = _mm256_mul_pd(width, _mm256_add_pd(splat(0.9), _mm256_mul_pd(splat(0.2), hf)));
    } else {
      opacity = _mm256_add_pd(splat(0.85), _mm256_mul_pd(splat(0.15), sf));
      width = _mm256_mul_pd(splat(d.effectiveStroke), grow);
    }
    width = _mm256_mul_pd(_mm256_mul_pd(width, splat(d.particleSize)), splat(d.sizeFactor));
    width = _mm256_div_pd(nearest4(_mm256_mul_pd(width, splat(2.0))), splat(2.0));  // widthSteps
    const __m256d streak = _mm256_min_pd(_mm256_max_pd(_mm256_div_pd(speed, splat(100.0)), one), splat(8.0));

    // The tail points back along the motion; at rest 1 px to the left.
    const __m256d moving = _mm256_cmp_pd(speed, zero, _CMP_GT_OQ);
    const __m256d cosPhi = pick(moving, _mm256_div_pd(vx, speed), one);
    const __m256d sinPhi = pick(moving, _mm256_div_pd(vy, speed), zero);
    const __m256d x0 = _mm256_sub_pd(x, _mm256_mul_pd(streak, cosPhi));
    const __m256d y0 = _mm256_sub_pd(y, _mm256_mul_pd(streak, sinPhi));

    // ---- moduleDropColour: the closest module's light --------------------
    __m256d centre = splat(light.centres_[0]);
    __m256d best = absolute(_mm256_sub_pd(x, centre));
    Colour4 left = splat(light.left_[0]), right = splat(light.right_[0]);
    for (int m = 1; m < centreCount; ++m) {
      const __m256d c = splat(light.centres_[m]);
      const __m256d distance = absolute(_mm256_sub_pd(x, c));
      const __m256d closer = _mm256_cmp_pd(distance, best, _CMP_LT_OQ);  // a tie keeps the lower module
      best = pick(closer, distance, best);
      centre = pick(closer, c, centre);
      left = pick(closer, splat(light.left_[m]), left);
      right = pick(closer, splat(light.right_[m]), right);
    }
    const __m256d offset = _mm256_sub_pd(x, centre);
    const __m256d inSeam = _mm256_cmp_pd(absolute(offset), seam, _CMP_LT_OQ);
    const __m256d b = _mm256_div_pd(_mm256_add_pd(offset, seam), seamWidth);
    const Colour4 seamMix = mix4(left, _mm256_sub_pd(one, b), right, b);
    const Colour4 side = pick(_mm256_cmp_pd(x, centre, _CMP_LT_OQ), left, right);
    Colour4 colour = pick(inSeam, seamMix, side);
    // The spout/helix lights over module 4's centre.
    __m256d isShLeft = zero;
    if (isShLeftOn) {
      isShLeft = _mm256_and_pd(_mm256_cmp_pd(x, splat(c4 - 40.0), _CMP_GE_OQ), _mm256_cmp_pd(x, splat(c4), _CMP_LT_OQ));
      colour = pick(isShLeft, splat(light.spoutHelixLeft_), colour);
    }
    if (isShRightOn) {
      const __m256d isShRight = _mm256_andnot_pd(
          isShLeft,
          _mm256_and_pd(_mm256_cmp_pd(x, splat(c4), _CMP_GE_OQ), _mm256_cmp_pd(x, splat(c4 + 40.0), _CMP_LE_OQ)));
      colour = pick(isShRight, splat(light.spoutHelixRight_), colour);
    }
    // doveOverlay
    __m256d isDoveLeft = zero;
    if (isDoveLeftOn) {
      isDoveLeft = _mm256_cmp_pd(absolute(_mm256_sub_pd(x, splat(light.doveCentres_[0]))), splat(Lighting::DOVE_REACH),
                                 _CMP_LE_OQ);
      colour = pick(isDoveLeft, mix4(colour, splat(0.25), splat(light.doveLeft_), splat(0.75)), colour);
    }
    if (isDoveRightOn) {
      const __m256d isDoveRight = _mm256_andnot_pd(
          isDoveLeft, _mm256_cmp_pd(absolute(_mm256_sub_pd(x, splat(light.doveCentres_[1]))),
                                    splat(Lighting::DOVE_REACH), _CMP_LE_OQ));
      colour = pick(isDoveRight, mix4(colour, splat(0.25), splat(light.doveRight_), splat(0.75)), colour);
    }
    // backRowWash
    if (isBackRowOn) {
      const __m256d h = _mm256_sub_pd(splat(SimulatorCore::VIEW_HEIGHT), y);
      const __m256d n = _mm256_min_pd(_mm256_div_pd(h, splat(Lighting::BACK_ROW_FULL_HEIGHT)), one);
      const __m256d wash = _mm256_add_pd(splat(0.25), _mm256_mul_pd(splat(0.75), n));
      colour = mix4(colour, _mm256_sub_pd(one, wash), splat(light.backRow_), wash);
      const __m256d cap = splat(255.0);
      colour = {_mm256_min_pd(colour.r, cap), _mm256_min_pd(colour.g, cap), _mm256_min_pd(colour.b, cap)};
    }

    // ---- the water tint (waterTint, as the tables hold it) -----------------
    const __m256d cr = clampChannel(colour.r), cg = clampChannel(colour.g), cb = clampChannel(colour.b);
    const __m256d tr = tintChannel(cr, _mm256_max_pd(_mm256_sub_pd(cr, splat(20.0)), zero));
    const __m256d tg = tintChannel(cg, _mm256_max_pd(_mm256_sub_pd(cg, splat(10.0)), zero));
    const __m256d tb = tintChannel(cb, _mm256_min_pd(_mm256_add_pd(cb, splat(30.0)), splat(255.0)));

    // ---- styleOf ----------------------------------------------------------
    const __m256d clamped = _mm256_max_pd(_mm256_min_pd(opacity, one), zero);
    const __m256d opacity256 = roundHalfUp(_mm256_mul_pd(clamped, splat(256.0)));
    const __m256d halfSteps = roundHalfUp(_mm256_mul_pd(width, splat(2.0)));
    const __m256d draws = _mm256_and_pd(_mm256_cmp_pd(opacity256, zero, _CMP_GT_OQ),
                                        _mm256_cmp_pd(width, zero, _CMP_GT_OQ));
    const __m128i rgb = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(_mm256_cvttpd_epi32(tr), 16), _mm_slli_epi32(_mm256_cvttpd_epi32(tg), 8)),
        _mm256_cvttpd_epi32(tb));
    __m256i key = _mm256_or_si256(_mm256_cvtepu32_epi64(rgb), _mm256_slli_epi64(toInt64(opacity256), 24));
    key = _mm256_or_si256(key, _mm256_slli_epi64(toInt64(halfSteps), 33));
    key = _mm256_and_si256(key, _mm256_castpd_si256(draws));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + i), key);

    alignas(16) float w[4], sx0[4], sy0[4], sx1[4], sy1[4];
    _mm_store_ps(w, _mm256_cvtpd_ps(_mm256_mul_pd(halfSteps, splat(0.5))));
    _mm_store_ps(sx0, _mm256_cvtpd_ps(x0));
    _mm_store_ps(sy0, _mm256_cvtpd_ps(y0));
    _mm_store_ps(sx1, xf);
    _mm_store_ps(sy1, yf);
    const int drawn = _mm256_movemask_pd(draws);
    for (int k = 0; k < 4; ++k) {
      if (!(drawn & (1 << k))) continue;
      Shape& s = shapes[i + static_cast<std::size_t>(k)];
      s.width = w[k];
      s.segment[0] = sx0[k];
      s.segment[1] = sy0[k];
      s.segment[2] = sx1[k];
      s.segment[3] = sy1[k];
    }
  }
  return i;
}


#endif

}  // namespace tival
