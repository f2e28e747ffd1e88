#pragma once
// The program's one JSON type: keeps members in insertion order, which the
// fountain file, the host event payloads and the wave records rely on.
#include <nlohmann/json.hpp>

namespace tival {
using Json = nlohmann::ordered_json;
}  // namespace tival
