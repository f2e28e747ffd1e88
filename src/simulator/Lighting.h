#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tival {

struct Geometry;
struct SimInputs;
class PeacockSystem;
class Simulator;

// A light or stroke colour, three channels 0–255. Black means "off".
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;

  bool isBlack() const { return r == 0 && g == 0 && b == 0; }
  bool operator==(const Rgb&) const = default;
  std::uint32_t packed() const {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
  }
  static Rgb fromPacked(std::uint32_t rgb) {
    return {static_cast<int>((rgb >> 16) & 0xff), static_cast<int>((rgb >> 8) & 0xff),
            static_cast<int>(rgb & 0xff)};
  }
};

// "#rrggbb" (either letter case) → channels; anything else is black, the
// same as a light that is off.
Rgb parseHexColour(std::string_view text);

// The lights of the fountain and the colour every kind of particle takes
// where it is. Water has no colour of its own: a drop takes the colour of the
// light it sits in at this moment, so a jet crossing from one module's light
// into the next changes colour in mid-air.
//
// refresh() copies the light inputs (packed colours and tilts) once per
// drawn frame into the caches below, so the per-particle rules only mix
// integers and a colour change reaches every particle at the same frame.
class Lighting {
 public:
  static constexpr int MODULES = 7;
  static constexpr int FIXTURES = 6;
  static constexpr double SEAM_HALF_WIDTH = 20.0;  // the 40 px feathered seam at a module centre
  static constexpr double DOVE_REACH = 100.0;
  static constexpr double BACK_ROW_FULL_HEIGHT = 350.0;
  static constexpr double BEAM_HALF_ANGLE_DEG = 22.5;  // of the 45° cone
  static constexpr double BEAM_LENGTH = 700.0;
  // Fixture f sits on peacock nozzle 2f + 1 (zero-based).
  static constexpr std::array<int, FIXTURES> FIXTURE_NOZZLE_INDICES{1, 3, 5, 7, 9, 11};
  static constexpr std::array<double, FIXTURES> START_TILT_ANGLES{138, 82, 27, -22, -64, -116};

  struct Fixture {
    Rgb colour;
    double x = 0.0;  // nozzle position
    double y = 0.0;
    double directionDeg = 0.0;  // beam direction, 0° right, 90° up
    double cosDirection = 1.0, sinDirection = 0.0;  // of directionDeg
  };

  // Rebuilds every cache from the simulator's light inputs, back-row light,
  // layout and peacock nozzles.
  void refresh(const Simulator& sim);
  void refresh(const SimInputs& inputs, std::uint32_t backRowLight, const Geometry& geometry,
               const PeacockSystem& peacock);

  // ---- colour rules ---------------------------------------------------------
  // Index 0–6 of the module whose centre is nearest x; ties go to the lower one.
  int closestModule(double x) const;
  Rgb moduleLightAt(int module, double x) const;
  Rgb closestModuleLight(double x) const { return moduleLightAt(closestModule(x), x); }
  Rgb doveOverlay(Rgb base, double x) const;
  Rgb backRowWash(Rgb front, double y) const;
  Rgb spoutHelixColour(double x) const;
  Rgb peacockColour(double x, double y) const;

  // ---- colour per kind of particle ------------------------------------------
  Rgb curtainDropColour(double x, double y) const { return backRowWash(closestModuleLight(x), y); }
  // unit 0 hangs in module 2's light, unit 1 in module 5's.
  Rgb doveParticleColour(int unit, double x, double y) const;
  Rgb bazookaColour(double x) const { return closestModuleLight(x); }
  Rgb helixColour(double x) const { return spoutHelixColour(x); }
  Rgb spoutColour(double x, double y) const { return backRowWash(spoutHelixColour(x), y); }
  // Before the water tint, which belongs to the drawing.
  Rgb moduleDropColour(double x, double y) const;

  // ---- caches, read access ------------------------------------------------------
  bool isBackRowOn() const { return isBackRowOn_; }
  Rgb backRow() const { return backRow_; }
  const Fixture& fixture(int f) const { return fixtures_[f]; }
  Rgb peacockGroup() const { return group_; }
  double moduleCentre(int module) const { return centres_[module]; }

 private:
  // Its module-drop rule works on four drops at a time with these.
  friend class FrameRenderer;

  std::array<double, MODULES> centres_{};
  int centreCount_ = 0;
  std::array<Rgb, MODULES> left_{};
  std::array<Rgb, MODULES> right_{};
  Rgb spoutHelixLeft_;
  Rgb spoutHelixRight_;
  Rgb doveLeft_;
  Rgb doveRight_;
  bool isDoveOn_ = false;
  std::array<double, 2> doveCentres_{};
  Rgb backRow_;
  bool isBackRowOn_ = false;
  Rgb group_;
  std::array<Fixture, FIXTURES> fixtures_{};
  // The fixtures again, a field at a time (padded to pairs), for telling
  // which beams can reach a particle two fixtures at once; a bit per lit
  // fixture.
  static constexpr int FIXTURE_LANES = (FIXTURES + 1) / 2 * 2;
  alignas(16) std::array<double, FIXTURE_LANES> fixtureX_{};
  alignas(16) std::array<double, FIXTURE_LANES> fixtureY_{};
  alignas(16) std::array<double, FIXTURE_LANES> fixtureCos_{};
  alignas(16) std::array<double, FIXTURE_LANES> fixtureSin_{};
  unsigned litFixtures_ = 0;
};

}  // namespace tival
