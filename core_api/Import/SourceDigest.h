#pragma once
// Digests that let an unchanged re-import skip its source: a 64-bit mixing hash (not for
// security: it only tells an unchanged input from a changed one) and the digest of a file's
// contents. A digest is compared only with one made by the same program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo::api {

class Digest64
{
public:
    void add(const void* data, size_t size);
    // The same kind of digest for large inputs, four words at a time (about four times as fast);
    // not interchangeable with add for the same bytes.
    void addBulk(const void* data, size_t size);
    void add(uint64_t value) { add(&value, sizeof(value)); }
    void add(const std::wstring& text)
    {
        add(static_cast<uint64_t>(text.size()));
        add(text.data(), text.size() * sizeof(wchar_t));
    }
    uint64_t value() const;
    // value() as 16 hex digits.
    std::string hex() const;

private:
    uint64_t m_state = 0x6a09e667f3bcc909ULL;
    uint64_t m_length = 0;
};

// Adds the path, size and contents of a regular file to digest; false when it cannot be read
// whole.
bool addFileDigest(Digest64& digest, const std::wstring& path);

// What tells a file's state without reading it: device, inode, size and the times of its last
// change. Two equal states taken before and after a read mean that nothing wrote to the file in
// between, as far as the file system's clock tells.
struct FileState
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modified[2] = {0, 0};
    int64_t changed[2] = {0, 0};
    bool operator==(const FileState& other) const;
};

// The states of the files, in order; a file that cannot be reached has the default state.
std::vector<FileState> fileStates(const std::vector<std::wstring>& paths);

} // namespace kvo::api
