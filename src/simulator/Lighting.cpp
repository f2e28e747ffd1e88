#include "simulator/Lighting.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "simulator/Geometry.h"
#include "simulator/PeacockSystem.h"
#include "simulator/SimInputs.h"
#include "simulator/Simulator.h"
#include "simulator/SimulatorCore.h"

namespace tival {

using SimulatorCore::nearest;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int channel(double v) { return static_cast<int>(nearest(v)); }

// cos(22.5° + 1°): the beam's half angle with a margin far above rounding.
const double COS_BEYOND_BEAM =
    std::cos((Lighting::BEAM_HALF_ANGLE_DEG + 1.0) * SimulatorCore::MATH_CONSTANTS.DEG_TO_RAD);
int capped(double v) { return std::min(255, channel(v)); }

// nearest(a·wa + b·wb) per channel.
Rgb mix(Rgb a, double wa, Rgb b, double wb) {
  return {channel(a.r * wa + b.r * wb), channel(a.g * wa + b.g * wb), channel(a.b * wa + b.b * wb)};
}

}  // namespace

Rgb parseHexColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return {};
  int v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = hexDigit(text[1 + i]);
    if (v[i] < 0) return {};
  }
  return {v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]};
}

void Lighting::refresh(const Simulator& sim) {
  refresh(sim.inputs(), sim.backRowLight(), sim.geometry(), sim.peacockSystem());
}

void Lighting::refresh(const SimInputs& in, std::uint32_t backRowLight, const Geometry& geometry,
                       const PeacockSystem& peacock) {
  centreCount_ = geometry.centerCount;
  centres_ = geometry.centers;
  for (int m = 0; m < MODULES; ++m) {
    left_[m] = Rgb::fromPacked(in.moduleLeft[m]);
    right_[m] = Rgb::fromPacked(in.moduleRight[m]);
  }
  spoutHelixLeft_ = Rgb::fromPacked(in.spoutHelixLeft);
  spoutHelixRight_ = Rgb::fromPacked(in.spoutHelixRight);
  doveLeft_ = Rgb::fromPacked(in.doveLeft);
  doveRight_ = Rgb::fromPacked(in.doveRight);
  isDoveOn_ = !doveLeft_.isBlack() || !doveRight_.isBlack();
  doveCentres_ = geometry.doveCenters;
  backRow_ = Rgb::fromPacked(backRowLight);
  isBackRowOn_ = !backRow_.isBlack();

  group_ = Rgb::fromPacked(in.peacockGroup);
  for (int f = 0; f < FIXTURES; ++f) {
    Fixture& fixture = fixtures_[f];
    fixture.colour = Rgb::fromPacked(in.fixtureColour[f]);
    const double tilt = in.fixtureTilt[f];
    const auto& nozzle = peacock.nozzles[FIXTURE_NOZZLE_INDICES[f]];
    fixture.x = nozzle.x;
    fixture.y = nozzle.y;
    // The launch angle is the nozzle's lean from vertical; turned a quarter
    // and by the tilt it is the beam's bearing in the usual sense.
    fixture.directionDeg = nozzle.launchDeg + 90.0 + tilt;
    const double rad = fixture.directionDeg * SimulatorCore::MATH_CONSTANTS.DEG_TO_RAD;
    fixture.cosDirection = std::cos(rad);
    fixture.sinDirection = std::sin(rad);
  }
  litFixtures_ = 0;
  for (int f = 0; f < FIXTURE_LANES; ++f) {
    // A missing fixture of the last pair sits far beyond any beam's reach.
    const bool isFixture = f < FIXTURES;
    fixtureX_[f] = isFixture ? fixtures_[f].x : 1e9;
    fixtureY_[f] = isFixture ? fixtures_[f].y : 1e9;
    fixtureCos_[f] = isFixture ? fixtures_[f].cosDirection : 1.0;
    fixtureSin_[f] = isFixture ? fixtures_[f].sinDirection : 0.0;
    if (isFixture && !fixtures_[f].colour.isBlack()) litFixtures_ |= 1u << f;
  }
}

int Lighting::closestModule(double x) const {
  int best = 0;
  double bestDistance = std::abs(x - centres_[0]);
  for (int m = 1; m < centreCount_; ++m) {
    const double d = std::abs(x - centres_[m]);
    if (d < bestDistance) {  // strictly closer: a tie keeps the lower module
      bestDistance = d;
      best = m;
    }
  }
  return best;
}

Rgb Lighting::moduleLightAt(int module, double x) const {
  const double c = centres_[module];
  const Rgb l = left_[module];
  const Rgb r = right_[module];
  if (std::abs(x - c) < SEAM_HALF_WIDTH) {
    const double b = (x - c + SEAM_HALF_WIDTH) / (2.0 * SEAM_HALF_WIDTH);
    return mix(l, 1.0 - b, r, b);
  }
  return x < c ? l : r;
}

Rgb Lighting::doveOverlay(Rgb base, double x) const {
  if (!isDoveOn_) return base;
  if (!doveLeft_.isBlack() && std::abs(x - doveCentres_[0]) <= DOVE_REACH) {
    return mix(base, 0.25, doveLeft_, 0.75);
  }
  if (!doveRight_.isBlack() && std::abs(x - doveCentres_[1]) <= DOVE_REACH) {
    return mix(base, 0.25, doveRight_, 0.75);
  }
  return base;
}

Rgb Lighting::backRowWash(Rgb front, double y) const {
  if (!isBackRowOn_) return front;
  const double h = SimulatorCore::VIEW_HEIGHT - y;
  const double n = std::min(1.0, h / BACK_ROW_FULL_HEIGHT);
  const double i = 0.25 + 0.75 * n;
  return {capped(front.r * (1.0 - i) + backRow_.r * i), capped(front.g * (1.0 - i) + backRow_.g * i),
          capped(front.b * (1.0 - i) + backRow_.b * i)};
}

Rgb Lighting::spoutHelixColour(double x) const {
  const double c = centres_[3];
  // The centre line belongs to the right light.
  if (!spoutHelixLeft_.isBlack() && x >= c - 44.0 && x < c - 9.0) return spoutHelixLeft_;
  if (!spoutHelixRight_.isBlack() && x >= c - 9.0 && x <= c + 44.0) return spoutHelixRight_;
  return moduleLightAt(3, x);
}

Rgb Lighting::peacockColour(double x, double y) const {
  const Rgb m = closestModuleLight(x);
  if (litFixtures_ == 0) {
    if (group_.isBlack()) return m;
    return m.isBlack() ? group_ : mix(m, 0.85, group_, 0.15);
  }
  // Per fixture its offset and distance, and the fixtures whose beam can
  // reach (x, y): lit (an off fixture adds neither colour nor weight, so it
  // never greys out its neighbours' light), within the beam's length, and
  // not a degree or more outside the cone by the cosine of the particle's
  // angle to the beam (the exact test below would fail there too, and its
  // arc tangent is most of this rule's time: most particles in reach are far
  // outside the cone). A particle at a coordinate that is not a number stays
  // a candidate, as both tests fail for it.
  alignas(16) double offsetX[FIXTURE_LANES], offsetY[FIXTURE_LANES], distance[FIXTURE_LANES];
  unsigned candidates = 0;
#if defined(__SSE2__)
  const __m128d px = _mm_set1_pd(x), py = _mm_set1_pd(y);
  const __m128d reach = _mm_set1_pd(BEAM_LENGTH), beyond = _mm_set1_pd(COS_BEYOND_BEAM);
  for (int f = 0; f < FIXTURE_LANES; f += 2) {
    const __m128d dx = _mm_sub_pd(px, _mm_load_pd(&fixtureX_[f]));
    const __m128d dy = _mm_sub_pd(py, _mm_load_pd(&fixtureY_[f]));
    const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    const __m128d along = _mm_sub_pd(_mm_mul_pd(dx, _mm_load_pd(&fixtureCos_[f])),
                                     _mm_mul_pd(dy, _mm_load_pd(&fixtureSin_[f])));
    const __m128d outside = _mm_or_pd(_mm_cmpgt_pd(d, reach), _mm_cmplt_pd(along, _mm_mul_pd(beyond, d)));
    candidates |= static_cast<unsigned>(~_mm_movemask_pd(outside) & 3) << f;
    _mm_store_pd(&offsetX[f], dx);
    _mm_store_pd(&offsetY[f], dy);
    _mm_store_pd(&distance[f], d);
  }
#else
  for (int f = 0; f < FIXTURE_LANES; ++f) {
    const double dx = x - fixtureX_[f];
    const double dy = y - fixtureY_[f];
    const double d = std::sqrt(dx * dx + dy * dy);
    offsetX[f] = dx;
    offsetY[f] = dy;
    distance[f] = d;
    const bool isOutside = d > BEAM_LENGTH || dx * fixtureCos_[f] - dy * fixtureSin_[f] < COS_BEYOND_BEAM * d;
    if (!isOutside) candidates |= 1u << f;
  }
#endif
  candidates &= litFixtures_;
  double total = 0.0;
  double sumR = 0.0, sumG = 0.0, sumB = 0.0;
  constexpr double RAD_TO_DEG = 180.0 / 3.14159265358979323846;
  // In fixture order, as the sums are rounded.
  for (; candidates != 0; candidates &= candidates - 1) {
    const int f = __builtin_ctz(candidates);
    const Fixture& fixture = fixtures_[f];
    const double dx = offsetX[f], dy = offsetY[f], d = distance[f];
    const double bearing = std::atan2(-dy, dx) * RAD_TO_DEG;
    double delta = std::fmod(bearing - fixture.directionDeg, 360.0);
    if (delta <= -180.0) delta += 360.0;
    if (delta > 180.0) delta -= 360.0;
    const double off = std::abs(delta);
    if (off > BEAM_HALF_ANGLE_DEG) continue;
    const double w = (1.0 - off / BEAM_HALF_ANGLE_DEG) / (1.0 + d / 400.0);
    sumR += w * fixture.colour.r;
    sumG += w * fixture.colour.g;
    sumB += w * fixture.colour.b;
    total += w;
  }
  if (total <= 0.0) return m;
  const double pr = sumR / total, pg = sumG / total, pb = sumB / total;
  if (m.isBlack()) return {channel(pr), channel(pg), channel(pb)};
  // The fixtures add their full light to the module light.
  return {capped(m.r + pr), capped(m.g + pg), capped(m.b + pb)};
}

Rgb Lighting::doveParticleColour(int unit, double x, double y) const {
  const Rgb base = moduleLightAt(unit == 0 ? 1 : 4, x);
  return backRowWash(doveOverlay(base, x), y);
}

Rgb Lighting::moduleDropColour(double x, double y) const {
  const double c4 = centres_[3];
  Rgb colour;
  if (!spoutHelixLeft_.isBlack() && x >= c4 - 40.0 && x < c4) {
    colour = spoutHelixLeft_;
  } else if (!spoutHelixRight_.isBlack() && x >= c4 && x <= c4 + 40.0) {
    colour = spoutHelixRight_;
  } else {
    colour = closestModuleLight(x);
  }
  return backRowWash(doveOverlay(colour, x), y);
}

}  // namespace tival
