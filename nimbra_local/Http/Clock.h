#pragma once
// Time of the service: whole seconds since the epoch, and its date texts (UTC).

#include <cstdint>
#include <optional>
#include <string>

namespace nimbra {

int64_t NowSeconds();
// "yyyy-MM-dd<separator>HH:mm:ss" in UTC.
std::string FormatUtc(int64_t seconds, char separator = ' ');
// Reads "yyyy-MM-dd<T or blank>HH:mm:ss" as UTC (a trailing "Z" or fraction of seconds is
// allowed); nullopt for anything else.
std::optional<int64_t> ParseUtc(const std::string& text);

} // namespace nimbra
