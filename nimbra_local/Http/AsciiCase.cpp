/*
 * Folds and compares text byte by byte, without allocating in the comparison.
 */
#include "nimbra_local/Http/AsciiCase.h"

#include <algorithm>
#include <cctype>

namespace nimbra {

std::string AsciiCase::Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool AsciiCase::Equal(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many bytes of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace nimbra
