#include "gpu/ParticleRecords.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tival {
namespace {

// Members are looked up by name, so a record with its fields in another
// order (or with extra members) reads the same.
template <typename Record>
Record readRecord(const Json& r) {
  Record p;
  // Records written in the usual field order are read in one pass over
  // their members; any other record by name.
  const auto& members = static_cast<const Json::object_t::Container&>(r.get_ref<const Json::object_t&>());
  for (std::size_t f = 0; f < PARTICLE_FIELD_NAMES.size(); ++f) {
    const Json& value = f < members.size() && members[f].first == PARTICLE_FIELD_NAMES[f]
                            ? members[f].second
                            : *r.find(PARTICLE_FIELD_NAMES[f]);
    p.*PARTICLE_FIELDS<Record>[f] = static_cast<float>(value.template get<double>());
  }
  return p;
}

// Appends the members directly: ordered_json's operator[] searches first.
template <typename Record>
Json writeRecord(const Record& p) {
  Json r = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(r.get_ref<Json::object_t&>());
  members.reserve(PARTICLE_FIELD_NAMES.size());
  for (std::size_t f = 0; f < PARTICLE_FIELD_NAMES.size(); ++f)
    members.emplace_back(PARTICLE_FIELD_NAMES[f], p.*PARTICLE_FIELDS<Record>[f]);
  return r;
}

static_assert(std::endian::native == std::endian::little, "packed records are the host's own floats");

// A ParticleData is its packed record, byte for byte.
static_assert(sizeof(ParticleData) == PACKED_RECORD_BYTES && std::is_trivially_copyable_v<ParticleData> &&
              offsetof(ParticleData, age) == 5 * sizeof(float));

template <typename Record>
std::vector<Record> readRecords(const Json& records) {
  std::vector<Record> out;
  if constexpr (std::is_same_v<Record, ParticleData>) {
    if (records.is_binary()) {
      const auto& bytes = records.get_binary();
      out.resize(bytes.size() / PACKED_RECORD_BYTES);
      std::memcpy(out.data(), bytes.data(), out.size() * PACKED_RECORD_BYTES);
      return out;
    }
  }
  if (records.is_binary()) {
    const auto& bytes = records.get_binary();
    out.resize(bytes.size() / PACKED_RECORD_BYTES);
    for (std::size_t i = 0; i < out.size(); ++i) {
      float fields[6];
      std::memcpy(fields, bytes.data() + i * PACKED_RECORD_BYTES, PACKED_RECORD_BYTES);
      for (std::size_t f = 0; f < 6; ++f) out[i].*PARTICLE_FIELDS<Record>[f] = fields[f];
    }
    return out;
  }
  out.reserve(records.size());
  for (const Json& r : records) out.push_back(readRecord<Record>(r));
  return out;
}

template <typename Record>
Json packRecordsOf(const std::vector<Record>& particles) {
  if constexpr (std::is_same_v<Record, ParticleData>) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(particles.data());
    return Json::binary(std::vector<std::uint8_t>(first, first + particles.size() * PACKED_RECORD_BYTES));
  }
  std::vector<std::uint8_t> bytes(particles.size() * PACKED_RECORD_BYTES);
  for (std::size_t i = 0; i < particles.size(); ++i) {
    float fields[6];
    for (std::size_t f = 0; f < 6; ++f) fields[f] = particles[i].*PARTICLE_FIELDS<Record>[f];
    std::memcpy(bytes.data() + i * PACKED_RECORD_BYTES, fields, PACKED_RECORD_BYTES);
  }
  return Json::binary(std::move(bytes));
}

template <typename Record>
Json writeRecords(const std::vector<Record>& particles) {
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(particles.size());
  for (const Record& p : particles) items.push_back(writeRecord(p));
  return out;
}

}  // namespace

std::vector<GpuParticle> gpuParticlesFromJson(const Json& records) { return readRecords<GpuParticle>(records); }
Json jsonFromGpuParticles(const std::vector<GpuParticle>& particles, bool packed) {
  return packed ? packRecordsOf(particles) : writeRecords(particles);
}
Json toJson(const std::vector<ParticleData>& particles) { return writeRecords(particles); }
Json packRecords(const std::vector<ParticleData>& particles) { return packRecordsOf(particles); }
std::vector<ParticleData> particleDataFromJson(const Json& records) { return readRecords<ParticleData>(records); }

}  // namespace tival
