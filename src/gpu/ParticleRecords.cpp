#include "gpu/ParticleRecords.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A storage record's first 24 bytes are the packed record; the tail of the
// 32 is the padding, 0.
#if defined(__SSE2__)
inline void widenRecord(const std::uint8_t* packed, __m128i& head, __m128i& tail) {
  head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed));
  tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(packed + 16));  // life, age, 0, 0
}
#endif

// Packed records widened into storage records. `out` is the GPU's upload
// memory, which the host writes once and never reads: streaming stores skip
// fetching its lines (which the device's last step may still hold) first.
void widenPacked(const std::uint8_t* bytes, std::size_t count, GpuParticle* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (reinterpret_cast<std::uintptr_t>(out) % alignof(__m128i) == 0) {
    auto* dst = reinterpret_cast<__m128i*>(out);
    for (; i < count; ++i) {
      __m128i head, tail;
      widenRecord(bytes + i * PACKED_RECORD_BYTES, head, tail);
      _mm_stream_si128(dst + 2 * i, head);
      _mm_stream_si128(dst + 2 * i + 1, tail);
    }
    _mm_sfence();
  }
#endif
  for (; i < count; ++i) {
    GpuParticle p;
    std::memcpy(static_cast<void*>(&p), bytes + i * PACKED_RECORD_BYTES, PACKED_RECORD_BYTES);
    out[i] = p;
  }
}

// Storage records narrowed into packed records.
void narrowToPacked(const GpuParticle* particles, std::size_t count, std::uint8_t* bytes) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i < count; ++i) {
    const auto* src = reinterpret_cast<const std::uint8_t*>(particles + i);
    std::uint8_t* dst = bytes + i * PACKED_RECORD_BYTES;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 16)));
  }
#endif
  for (; i < count; ++i) std::memcpy(bytes + i * PACKED_RECORD_BYTES, &particles[i], PACKED_RECORD_BYTES);
}

template <typename Record>
Json writeRecords(const Record* particles, std::size_t count, bool packed) {
  if (packed) {
    std::vector<std::uint8_t> bytes;
    if constexpr (std::is_same_v<Record, ParticleData>) {
      // A ParticleData is its packed record: one copy, no zeroing first.
      const auto* from = reinterpret_cast<const std::uint8_t*>(particles);
      bytes.assign(from, from + count * PACKED_RECORD_BYTES);
    } else {
      bytes.resize(count * PACKED_RECORD_BYTES);
      narrowToPacked(particles, count, bytes.data());
    }
    return Json::binary(std::move(bytes));
  }
  Json out = Json::array();
  auto& items = out.get_ref<Json::array_t&>();
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items.push_back(writeRecord(particles[i]));
  return out;
}

}  // namespace

std::size_t recordCount(const Json& records) {
  if (records.is_binary()) return records.get_binary().size() / PACKED_RECORD_BYTES;
  return records.is_array() ? records.size() : 0;
}

void writeGpuParticles(const Json& records, GpuParticle* out) {
  if (records.is_binary()) {
    widenPacked(records.get_binary().data(), recordCount(records), out);
    return;
  }
  for (const Json& r : records) *out++ = readRecord<GpuParticle>(r);
}

Json recordsFromGpu(const GpuParticle* particles, std::size_t count, bool packed) {
  return writeRecords(particles, count, packed);
}

Json toJson(const std::vector<ParticleData>& particles) { return writeRecords(particles.data(), particles.size(), false); }
Json packRecords(const std::vector<ParticleData>& particles) {
  return writeRecords(particles.data(), particles.size(), true);
}

std::vector<ParticleData> particleDataFromJson(const Json& records) {
  std::vector<ParticleData> out;
  if (records.is_binary()) {
    // A packed record is a ParticleData byte for byte: one copy, no zeroing.
    const auto* from = reinterpret_cast<const ParticleData*>(records.get_binary().data());
    out.assign(from, from + recordCount(records));
    return out;
  }
  out.reserve(records.size());
  for (const Json& r : records) out.push_back(readRecord<ParticleData>(r));
  return out;
}

}  // namespace tival
