#include "core_api/Import/SourceDigest.h"

#include "YMR_Core/StringUtils.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

namespace kvo::api {

namespace {

constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4FULL;

uint64_t rotl(uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

// The final mix of MurmurHash3: every input bit reaches every output bit.
uint64_t fmix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

void Digest64::add(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint64_t h = m_state;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = rotl(h ^ (word * kMul1), 31) * kMul2;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, size - i);
    h = rotl(h ^ ((tail ^ (size - i)) * kMul1), 29) * kMul2;
    m_state = h;
    m_length += size;
}

void Digest64::addBulk(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Four independent lanes let the multiplications overlap.
    uint64_t lane[4] = {m_state, m_state ^ kMul1, m_state ^ kMul2, m_state + kMul1};
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t word[4];
        std::memcpy(word, bytes + i, 32);
        lane[0] = rotl(lane[0] ^ (word[0] * kMul1), 31) * kMul2;
        lane[1] = rotl(lane[1] ^ (word[1] * kMul1), 31) * kMul2;
        lane[2] = rotl(lane[2] ^ (word[2] * kMul1), 31) * kMul2;
        lane[3] = rotl(lane[3] ^ (word[3] * kMul1), 31) * kMul2;
    }
    m_state = fmix(lane[0]) ^ rotl(fmix(lane[1]), 16) ^ rotl(fmix(lane[2]), 32) ^ rotl(fmix(lane[3]), 48);
    m_length += i;
    add(bytes + i, size - i);
}

uint64_t Digest64::value() const
{
    return fmix(m_state ^ m_length);
}

std::string Digest64::hex() const
{
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value()));
    return text;
}

namespace {

const size_t kBlockSize = 4 << 20;

// Files that this process may hold open through SQLite (the import's own source connection):
// closing a descriptor of our own would end every POSIX lock the process holds on the file, and
// another program's last close would then delete the log and its index under that connection.
bool heldBySqlite(const std::wstring& path)
{
    static const wchar_t* const kExtensions[] = {L".sqlite", L".sqlite3", L".db", L".gpkg", L".qmx"};
    const std::wstring lower = kvo::StringUtils::ToLower(path);
    for (const wchar_t* extension : kExtensions) {
        const size_t n = std::wcslen(extension);
        if (lower.size() > n && lower.compare(lower.size() - n, n, extension) == 0) {
            return true;
        }
    }
    return false;
}

// Adds the path, size and contents read through a file handle of SQLite's: SQLite's Unix layer
// keeps the descriptor open until no connection of the process holds a lock on the file. The
// handle is opened without reading the file as a database. Digests what addFileDigest would.
bool addSqliteFileDigest(Digest64& digest, const std::wstring& path, unsigned char* buffer)
{
    struct stat info
    {
    };
    const std::string name = kvo::W2U(path);
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    sqlite3* db = nullptr;
    const bool opened =
        sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    sqlite3_file* handle = nullptr;
    sqlite3_int64 size = 0;
    bool ok = opened && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) == SQLITE_OK &&
              handle && handle->pMethods && handle->pMethods->xFileSize(handle, &size) == SQLITE_OK;
    if (ok) {
        digest.add(path);
        digest.add(static_cast<uint64_t>(size));
        for (sqlite3_int64 at = 0; ok && at < size; at += static_cast<sqlite3_int64>(kBlockSize)) {
            const int n = static_cast<int>(std::min<sqlite3_int64>(kBlockSize, size - at));
            // A short read (the file cut short meanwhile) fails the digest.
            ok = handle->pMethods->xRead(handle, buffer, n, at) == SQLITE_OK;
            if (ok) {
                digest.addBulk(buffer, static_cast<size_t>(n));
            }
        }
        // A file that grew meanwhile fails it too.
        sqlite3_int64 after = 0;
        ok = ok && handle->pMethods->xFileSize(handle, &after) == SQLITE_OK && after == size;
    }
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

bool addFileDigest(Digest64& digest, const std::wstring& path)
{
    const std::string name = kvo::W2U(path);
    // Allocated before the open, so a failed allocation leaves no descriptor behind.
    // Not zero-filled: read fills what is digested.
    const size_t blockSize = kBlockSize;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[blockSize]);
    if (heldBySqlite(path)) {
        return addSqliteFileDigest(digest, path, buffer.get());
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    digest.add(path);
    digest.add(static_cast<uint64_t>(info.st_size));
    // Read, not mapped: a file cut short by another program meanwhile must fail the digest, not
    // the process. Blocks are filled whole before they are added, so the digest does not depend
    // on where the reads happened to end.
    uint64_t total = 0;
    for (bool end = false; !end;) {
        size_t filled = 0;
        while (filled < blockSize) {
            const ssize_t n = ::read(fd, buffer.get() + filled, blockSize - filled);
            if (n < 0) {
                ::close(fd);
                return false;
            }
            if (n == 0) {
                end = true;
                break;
            }
            filled += static_cast<size_t>(n);
        }
        digest.addBulk(buffer.get(), filled);
        total += filled;
    }
    ::close(fd);
    return total == static_cast<uint64_t>(info.st_size);
}

bool FileState::operator==(const FileState& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified[0] == other.modified[0] && modified[1] == other.modified[1] &&
           changed[0] == other.changed[0] && changed[1] == other.changed[1];
}

std::vector<FileState> fileStates(const std::vector<std::wstring>& paths)
{
    std::vector<FileState> states(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        struct stat info
        {
        };
        if (::stat(kvo::W2U(paths[i]).c_str(), &info) != 0) {
            continue;
        }
        FileState& s = states[i];
        s.device = static_cast<uint64_t>(info.st_dev);
        s.inode = static_cast<uint64_t>(info.st_ino);
        s.size = static_cast<int64_t>(info.st_size);
        s.modified[0] = info.st_mtim.tv_sec;
        s.modified[1] = info.st_mtim.tv_nsec;
        s.changed[0] = info.st_ctim.tv_sec;
        s.changed[1] = info.st_ctim.tv_nsec;
    }
    return states;
}

} // namespace kvo::api
