#pragma once
// The program's one JSON type: keeps members in insertion order, which the
// fountain file, the host event payloads and the wave records rely on.
#include <nlohmann/json.hpp>

namespace tival {
using Json = nlohmann::ordered_json;
}  // namespace tival

namespace tival {
// Adds a member the caller knows is not there yet. ordered_json looks keys up
// one by one, so building an object of thousands of members with operator[]
// costs quadratic time; this appends directly.
inline void appendNewMember(Json& object, std::string key, Json value) {
  if (!object.is_object()) object = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  members.emplace_back(std::move(key), std::move(value));
}
}  // namespace tival
