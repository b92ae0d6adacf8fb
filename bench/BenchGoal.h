#pragma once
// A bench's verdict on one goal, printed on a line of its own that scripts/bench-report reads:
//   goal | <bench> | <what> | <size> | <ours> | <peer> | <ratio> | <goal> | met
// (the last field "NOT met" when missed). No field may hold a "|".

#include <cstdio>
#include <string>

namespace ymrbench {

// "1.23 s"
inline std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// "200,000"
inline std::string countText(long long count)
{
    std::string digits = std::to_string(count < 0 ? -count : count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), ",");
    }
    return count < 0 ? "-" + digits : digits;
}

// Prints the goal's line and answers whether it is met. op is "<=", "<" or ">="; unit follows
// the ratio and the goal ("x", " %", or "" for a bare number).
inline bool reportGoal(const char* bench, const char* what, const std::string& size, const std::string& ours,
                       const std::string& peer, double ratio, const char* op, double goal, const char* unit)
{
    const std::string how(op);
    const bool met = how == "<=" ? ratio <= goal : how == "<" ? ratio < goal : ratio >= goal;
    std::printf("goal | %s | %s | %s | %s | %s | %.2f%s | %s %.2f%s | %s\n", bench, what, size.c_str(),
                ours.c_str(), peer.c_str(), ratio, unit, op, goal, unit, met ? "met" : "NOT met");
    std::fflush(stdout);
    return met;
}

} // namespace ymrbench
