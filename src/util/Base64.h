#pragma once
#include <string>
#include <string_view>

namespace tival {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);

}  // namespace tival
