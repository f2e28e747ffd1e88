#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "util/Json.h"

namespace tival {

// The particle as the page exchanges it with the host's integrator: a
// named-field record (`x`, `y`, `vx`, `vy`, `life`, `age`, 32-bit floats).
struct ParticleData {
  float x = 0, y = 0, vx = 0, vy = 0, life = 0, age = 0;
};

// The exchange record's field names, in the order of PARTICLE_FIELDS.
inline constexpr std::array<const char*, 6> PARTICLE_FIELD_NAMES = {"x", "y", "vx", "vy", "life", "age"};

// One element of the integrator's storage buffer: 32 bytes, the kernel's
// `Particle` (little-endian floats, the last two always 0).
struct GpuParticle {
  float x = 0, y = 0, vx = 0, vy = 0, life = 0, age = 0;
  float padding[2] = {0, 0};
};
static_assert(sizeof(GpuParticle) == 32, "the kernel reads 32-byte particles");

// The kernel's uniform block: 16 bytes.
struct SimParams {
  float deltaTime = 0;
  float gravity = 0;
  float damping = 0;
  std::uint32_t particleCount = 0;
};
static_assert(sizeof(SimParams) == 16, "the kernel reads a 16-byte parameter block");

// The six fields of either record (ParticleData, GpuParticle), for code that
// treats them alike: conversion, comparison.
template <typename Record>
inline constexpr std::array<float Record::*, 6> PARTICLE_FIELDS = {&Record::x,  &Record::y,    &Record::vx,
                                                                   &Record::vy, &Record::life, &Record::age};

inline GpuParticle widen(const ParticleData& p) { return {p.x, p.y, p.vx, p.vy, p.life, p.age, {0, 0}}; }
inline ParticleData narrow(const GpuParticle& p) { return {p.x, p.y, p.vx, p.vy, p.life, p.age}; }

// The exchange records travel in one of two forms:
//  - named-field objects, `[{"x": 1, "y": 2, ...}, ...]`, for callers that
//    speak JSON text;
//  - packed: a binary value holding each record's fields in their order as
//    little-endian 32-bit floats (24 bytes a record), for callers in the
//    program, which would otherwise spend most of a call building and
//    reading the objects.
// An answer comes in the form its question came in.
inline constexpr std::size_t PACKED_RECORD_BYTES = 6 * sizeof(float);

// How many exchange records `records` holds, in either form.
std::size_t recordCount(const Json& records);
// Exchange records of either form (already checked by the command layer:
// every field a finite number) written as storage records, padding 0, to
// `out`, which has room for recordCount(records). `out` is taken to be the
// GPU's upload memory: the host does not read it back.
void writeGpuParticles(const Json& records, GpuParticle* out);
// `count` storage records as exchange records, packed or as objects.
Json recordsFromGpu(const GpuParticle* particles, std::size_t count, bool packed);

Json toJson(const std::vector<ParticleData>& particles);
Json packRecords(const std::vector<ParticleData>& particles);
// Records of either form.
std::vector<ParticleData> particleDataFromJson(const Json& records);

}  // namespace tival
