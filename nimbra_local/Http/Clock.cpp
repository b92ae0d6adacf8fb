#include "nimbra_local/Http/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace nimbra {

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatUtc(int64_t seconds, char separator)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, separator, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

} // namespace nimbra
