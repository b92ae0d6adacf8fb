/*
 * Converts between epoch seconds and UTC date texts by way of std::tm, using gmtime_r and timegm
 * so that the time zone of the machine plays no part.
 */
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
    // std::tm counts years from 1900 and months from 0, hence the two additions below.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, separator, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<int64_t> ParseUtc(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int used = 0;
    // %n stores how many characters were read but does not add to the returned count, so a full
    // match is 7.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour,
                    &minute, &second, &used) != 7 ||
        (separator != 'T' && separator != ' ')) {
        return std::nullopt;
    }
    // What follows the seconds may be a fraction, which is dropped, and then a "Z": ".250Z" leaves
    // "Z", and ".250" leaves nothing.
    std::string rest = text.substr(static_cast<size_t>(used));
    if (!rest.empty() && rest[0] == '.') {
        const size_t digits = rest.find_first_not_of("0123456789", 1);
        rest = digits == std::string::npos ? std::string() : rest.substr(digits);
    }
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (!(rest.empty() || rest == "Z") || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

} // namespace nimbra
