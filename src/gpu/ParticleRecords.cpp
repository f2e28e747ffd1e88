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

// A ParticleData is its packed record byte for byte, and a GpuParticle
// starts with one.
static_assert(sizeof(ParticleData) == PACKED_RECORD_BYTES && std::is_trivially_copyable_v<ParticleData> &&
              std::is_trivially_copyable_v<GpuParticle> && offsetof(ParticleData, age) == 5 * sizeof(float) &&
              offsetof(GpuParticle, age) == 5 * sizeof(float));

// Either form of the records into `out`, `recordCount` records; a
// GpuParticle's padding is written as 0.
template <typename Record>
void readRecordsInto(const Json& records, Record* out) {
  if (records.is_binary()) {
    const std::uint8_t* bytes = records.get_binary().data();
    const std::size_t count = recordCount(records);
    if constexpr (std::is_same_v<Record, ParticleData>) {
      if (count > 0) std::memcpy(out, bytes, count * PACKED_RECORD_BYTES);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        Record p{};
        std::memcpy(&p, bytes + i * PACKED_RECORD_BYTES, PACKED_RECORD_BYTES);
        out[i] = p;
      }
    }
    return;
  }
  for (const Json& r : records) *out++ = readRecord<Record>(r);
}

template <typename Record>
Json writeRecords(const Record* particles, std::size_t count, bool packed) {
  if (packed) {
    std::vector<std::uint8_t> bytes(count * PACKED_RECORD_BYTES);
    if constexpr (std::is_same_v<Record, ParticleData>) {
      if (count > 0) std::memcpy(bytes.data(), particles, bytes.size());
    } else {
      for (std::size_t i = 0; i < count; ++i)
        std::memcpy(bytes.data() + i * PACKED_RECORD_BYTES, &particles[i], PACKED_RECORD_BYTES);
    }
    return Json::binary(std::move(bytes));
  }
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items.push_back(writeRecord(particles[i]));
  return out;
}

template <typename Record>
std::vector<Record> readRecords(const Json& records) {
  std::vector<Record> out(recordCount(records));
  readRecordsInto(records, out.data());
  return out;
}

}  // namespace

std::size_t recordCount(const Json& records) {
  if (records.is_binary()) return records.get_binary().size() / PACKED_RECORD_BYTES;
  return records.is_array() ? records.size() : 0;
}
void writeGpuParticles(const Json& records, GpuParticle* out) { readRecordsInto(records, out); }
Json recordsFromGpu(const GpuParticle* particles, std::size_t count, bool packed) {
  return writeRecords(particles, count, packed);
}

std::vector<GpuParticle> gpuParticlesFromJson(const Json& records) { return readRecords<GpuParticle>(records); }
Json jsonFromGpuParticles(const std::vector<GpuParticle>& particles, bool packed) {
  return writeRecords(particles.data(), particles.size(), packed);
}
Json toJson(const std::vector<ParticleData>& particles) { return writeRecords(particles.data(), particles.size(), false); }
Json packRecords(const std::vector<ParticleData>& particles) {
  return writeRecords(particles.data(), particles.size(), true);
}
std::vector<ParticleData> particleDataFromJson(const Json& records) { return readRecords<ParticleData>(records); }

}  // namespace tival
