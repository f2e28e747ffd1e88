#pragma once
#include <array>
#include <cstdint>

namespace tival {

// The sweep choices by their index in the control's list; None is a choice
// control holding no value (something outside its list was written).
enum class SweepMode : std::int8_t { None = -1, Off, Short, Long };
enum class SweepTempo : std::int8_t {
  None = -1, Stop, Largo, Adagio, Andante, Moderato, Allegretto, Allegro, Presto
};
enum class SweepDirection : std::int8_t { None = -1, Together, Opposing };

// A number control without a range: it may hold nothing, and then reads as 0.
struct FreeNumber {
  double value = 0.0;
  bool isSet = false;

  bool operator==(const FreeNumber&) const = default;
};

// The simulator's controls as plain fields, the form the frame step, the
// feature systems and the lighting read. ControlSet writes the field of a
// control on every write of that control (commands and messages arrive by
// name, at the edge), so nothing per frame looks a control up by name.
// Every value is already normalised: levels are integers 0–5, ranged
// numbers are clamped and snapped, colours are packed 0xRRGGBB.
struct SimInputs {
  static constexpr int RINGS = 4;     // rings 1, 3, 4, 5
  static constexpr int MODULES = 7;
  static constexpr int FIXTURES = 6;  // peacock lights

  // ---- water levels, 0–5; A = modules 1, 3, 5, 7, B = modules 2, 4, 6 ----
  std::array<int, RINGS> ringLevelA{};
  std::array<int, RINGS> ringLevelB{};
  int sweepLevelA = 0;
  int sweepLevelB = 0;
  int candelabraLevelA = 0;
  int candelabraLevelB = 0;
  int peacockLevel = 0;
  int helixLevel = 0;
  int bazookaLevel = 0;
  int dovesLevel = 0;
  int spoutLevel = 0;

  // ---- sweep settings -------------------------------------------------------
  SweepMode sweepMode = SweepMode::Off;
  SweepTempo sweepTempo = SweepTempo::Moderato;
  SweepDirection sweepDirection = SweepDirection::Together;

  // ---- feature numbers ------------------------------------------------------
  double peacockTurbulence = 0.0;  // 0–100
  double helixSpeed = 0.0;         // revolutions per second
  double bazookaLife = 0.8;        // seconds
  double dovesSpeed = 0.0;         // revolutions per second

  // ---- layout and curtain ---------------------------------------------------
  FreeNumber moduleSpacing;  // simSpacing
  FreeNumber strokeWidth;    // simWidth
  FreeNumber particleSize;   // simParticleSize
  FreeNumber curtainDuration;
  FreeNumber curtainRamp;
  FreeNumber curtainHold;
  FreeNumber curtainSpacing;
  bool isCurtainBoth = true;

  // ---- lights, 0xRRGGBB (0 is off) -------------------------------------------
  std::array<std::uint32_t, MODULES> moduleLeft{};
  std::array<std::uint32_t, MODULES> moduleRight{};
  std::uint32_t peacockGroup = 0;
  std::array<std::uint32_t, FIXTURES> fixtureColour{};
  std::array<double, FIXTURES> fixtureTilt{};  // degrees
  std::uint32_t spoutHelixLeft = 0;
  std::uint32_t spoutHelixRight = 0;
  std::uint32_t doveLeft = 0;
  std::uint32_t doveRight = 0;

  bool operator==(const SimInputs&) const = default;
};

}  // namespace tival
