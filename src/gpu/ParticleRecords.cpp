#include "gpu/ParticleRecords.h"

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

template <typename Record>
std::vector<Record> readRecords(const Json& records) {
  std::vector<Record> out;
  out.reserve(records.size());
  for (const Json& r : records) out.push_back(readRecord<Record>(r));
  return out;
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
Json jsonFromGpuParticles(const std::vector<GpuParticle>& particles) { return writeRecords(particles); }
Json toJson(const std::vector<ParticleData>& particles) { return writeRecords(particles); }
std::vector<ParticleData> particleDataFromJson(const Json& records) { return readRecords<ParticleData>(records); }

}  // namespace tival
