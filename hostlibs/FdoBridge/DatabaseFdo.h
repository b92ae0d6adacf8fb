#pragma once
// Making new data stores through their provider.

#include <string>

namespace fdo {

class DatabaseFdo
{
public:
    // Makes a new, empty store in file with the named provider; false (logged) when the provider
    // is unknown, anything exists at the path, or the store cannot be made.
    static bool Create(const std::wstring& file, const std::wstring& provider);
};

} // namespace fdo
