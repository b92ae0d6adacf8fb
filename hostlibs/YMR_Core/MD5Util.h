#pragma once
// MD5 digests as text, for stable file names (not for security).

#include <cstddef>
#include <string>

namespace kvo {

class MD5Util
{
public:
    // The digest of size bytes at data as 32 lowercase hexadecimal digits.
    static std::wstring Calculate(const void* data, size_t size);
};

} // namespace kvo
