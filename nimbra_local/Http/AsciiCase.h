#pragma once
// Case folding of protocol text (header names, e-mail addresses, model names): ASCII letters only,
// other bytes stay as they are.

#include <string>

namespace nimbra {

class AsciiCase
{
public:
    static std::string Lower(std::string text);
    static bool Equal(const std::string& a, const std::string& b);
};

} // namespace nimbra
