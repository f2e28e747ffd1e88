#pragma once
#include "util/Json.h"

namespace tival {

// The types nlohmann's SAX parser asks every event handler to name; a
// handler derives from this instead of repeating them.
struct JsonSaxTypes {
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;
};

}  // namespace tival
