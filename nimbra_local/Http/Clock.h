#pragma once
// Time of the service: whole seconds since the epoch, and its date texts (UTC).

#include <cstdint>
#include <string>

namespace nimbra {

int64_t NowSeconds();
// "yyyy-MM-dd<separator>HH:mm:ss" in UTC.
std::string FormatUtc(int64_t seconds, char separator = ' ');

} // namespace nimbra
