/*
 * Reads refs and loose commits straight from a bare repository's files, and makes ids, pkt-lines
 * and loose objects in git's formats. The readers hold what they find against the plain form and
 * return nothing when it does not fit, which tells the caller to run git. Ref reading rests on the
 * name and id checks; object writing takes its id from ObjectId, which hashes through Sha1, and
 * that id decides the path.
 */
#include "nimbra_local/Content/GitFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace nimbra {
namespace gitfiles {

// ReadRefs passes whole names, so there the 200-byte limit counts "refs/" too; the tests for a
// leading dash, "HEAD" and "@" matter for short names such as a proposal's.
bool IsValidRefName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name[0] == '-' || name == "HEAD" || name == "@" ||
        name.back() == '/' || name.back() == '.' || name.find("..") != std::string::npos ||
        name.find("@{") != std::string::npos || name.find("//") != std::string::npos) {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Below 0x21 lie the control characters and the space; bytes from 0x80 up pass, so UTF-8
        // names are accepted.
        if (u < 0x21 || u == 0x7F || std::string("~^:?*[\\").find(c) != std::string::npos) {
            return false;
        }
    }
    size_t start = 0;
    // For "a/b" the parts start at 0 and 2; start then becomes 4, past the size of 3, and the loop
    // ends.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part[0] == '.' ||
            (part.size() >= 5 && part.compare(part.size() - 5, 5, ".lock") == 0)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool IsPlainId(const std::string& text)
{
    // The first character that is no lower-case hex digit must be the line end at index 40, so
    // capitals or a carriage return fail.
    return text.size() == 41 && text.back() == '\n' && text.find_first_not_of("0123456789abcdef") == 40;
}

// Loose refs first, then packed-refs, as git reads them: a pack of the refs writes packed-refs
// before it deletes the loose ones, so a ref is seen in one or the other whenever the pack runs.
std::optional<std::map<std::string, std::string>> ReadRefs(const std::string& repository,
                                                           const std::string& under)
{
    // A non-empty under must end in a slash, as "heads/" does, or names from packed-refs would
    // begin with one.
    const std::string prefix = "refs/" + under;
    std::map<std::string, std::string> refs;
    std::error_code ec;
    const fs::path folder = repository + "/" + prefix;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Asked before is_directory, which follows links and would take a link to a folder for a
        // folder.
        if (it->is_symlink(ec)) {
            return std::nullopt;
        }
        if (it->is_directory(ec)) {
            continue;
        }
        const std::string name = it->path().lexically_relative(folder).generic_string();
        // A lock file marks an update in progress and is no ref, so it is passed over instead of
        // failing the read.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".lock") == 0) {
            continue;
        }
        if (!IsValidRefName(prefix + name)) {
            return std::nullopt;
        }
        std::ifstream in(it->path(), std::ios::binary);
        std::string id((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A symbolic ref's text is no plain id, and a file deleted since it was listed does not
        // open: either gives up the whole read.
        if (!it->is_regular_file(ec) || !in || !IsPlainId(id)) {
            return std::nullopt;
        }
        refs[name] = id.substr(0, 40);
    }
    // A missing folder only means no loose refs there; packed-refs may still name some.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return std::nullopt;
    }
    std::ifstream packed(repository + "/packed-refs", std::ios::binary);
    for (std::string line; packed && std::getline(packed, line);) {
        // "#" starts the header, "^" the peeled id of the tag on the line before.
        if (line.empty() || line[0] == '#' || line[0] == '^') {
            continue;
        }
        // 42 is the least a line can have: 40 digits, a space and one character of name.
        if (line.size() < 42 || line[40] != ' ' || !IsPlainId(line.substr(0, 40) + "\n")) {
            return std::nullopt;
        }
        if (!IsValidRefName(line.substr(41))) {
            return std::nullopt;
        }
        // With under "heads/" the prefix has 11 characters, so "refs/heads/master" at 41 gives the
        // key "master" from 52.
        if (line.compare(41, prefix.size(), prefix) == 0) {
            // emplace keeps an entry already there, so the loose value wins over an older packed
            // one.
            refs.emplace(line.substr(41 + prefix.size()), line.substr(0, 40));
        }
    }
    return refs;
}

std::optional<std::string> ReadLooseCommit(const std::string& repository, const std::string& id)
{
    std::ifstream in(repository + "/objects/" + id.substr(0, 2) + "/" + id.substr(2), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (packed.empty()) {
        return std::nullopt;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return std::nullopt;
    }
    std::string raw;
    char buffer[16384];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    // Input that ends early makes inflate return an error, and an object unfinished at 64 MiB
    // leaves rc at Z_OK; both are refused below.
    while (rc == Z_OK && raw.size() < (64u << 20)) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        raw.append(buffer, sizeof buffer - zs.avail_out);
    }
    inflateEnd(&zs);
    const size_t nul = raw.find('\0');
    // The header must read "commit <size>" with exactly the number of bytes after the null, so a
    // cut or padded object is refused.
    if (rc != Z_STREAM_END || nul == std::string::npos || raw.compare(0, 7, "commit ") != 0 ||
        raw.substr(7, nul - 7) != std::to_string(raw.size() - nul - 1)) {
        return std::nullopt;
    }
    return raw.substr(nul + 1);
}

std::string Sha1(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("no SHA-1 digest");
    }
    // The length is passed because a digest may hold zero bytes.
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string ObjectId(const std::string& type, const std::string& content)
{
    static const char* const hex = "0123456789abcdef";
    std::string id;
    // git hashes the header with the content: an empty blob is the seven bytes "blob 0" and a
    // null.
    for (const char c : Sha1(type + " " + std::to_string(content.size()) + std::string(1, '\0') + content)) {
        const auto byte = static_cast<unsigned char>(c);
        id += hex[byte >> 4];
        id += hex[byte & 15];
    }
    return id;
}

std::string PktLine(const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    // The length counts its own four digits: "version 1" with its line end is 10 bytes, giving
    // "000e". Four digits hold at most 65535, so text may have up to 65531 bytes.
    const size_t size = text.size() + 4;
    const std::string length = {hex[(size >> 12) & 15], hex[(size >> 8) & 15], hex[(size >> 4) & 15],
                                hex[size & 15]};
    return length + text;
}

bool WriteLooseObject(const std::string& repository, const std::string& type, const std::string& content)
{
    std::string id;
    try {
        id = ObjectId(type, content);
    } catch (const std::runtime_error&) {
        return false;
    }
    const std::string folder = repository + "/objects/" + id.substr(0, 2);
    const std::string path = folder + "/" + id.substr(2);
    std::error_code ec;
    if (fs::exists(path, ec)) {
        return true;
    }
    // The same bytes ObjectId hashed; a header that differed would store the object under a wrong
    // id.
    const std::string raw = type + " " + std::to_string(content.size()) + std::string(1, '\0') + content;
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    // Level 1: git's core.looseCompression when nothing sets it.
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
        return false;
    }
    packed.resize(size);
    fs::create_directory(folder, ec);
    // In the object's own folder, since a hard link cannot cross file systems.
    std::string temporary = folder + "/tmp_obj_XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        return false;
    }
    // The open descriptor stays writable after the mode becomes read-only.
    bool written = ::fchmod(fd, 0444) == 0;
    for (size_t at = 0; written && at < packed.size();) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, packed.data() + at, packed.size() - at);
        written = n > 0;
        at += written ? static_cast<size_t>(n) : 0;
    }
    // close stands first so that it runs even after a failed write.
    written = ::close(fd) == 0 && written;
    // Linked, not renamed, as git does: an object that appeared meanwhile is the same bytes and stays.
    if (written && ::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        written = false;
    }
    ::unlink(temporary.c_str());
    return written;
}

} // namespace gitfiles
} // namespace nimbra
