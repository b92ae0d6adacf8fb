/*
 * Writes a texture as a PVR container, in the version 3 or the legacy form, to memory or to a
 * file. Layout builds the header bytes and a list of pointers into the texture's pixels, which
 * must therefore stay alive and unchanged until they are used. ToBytes joins these pieces into one
 * buffer, while Save writes them to a temporary file beside the target and renames it into place.
 */
#include "PVRTexLib/PvrFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo::pvr {

namespace {
// The pixel type sits in the low byte of the legacy flags word and the other bits are or-ed onto
// it: PVRTC without alpha, with mipmaps and six faces, gives 0x1119.
enum : uint32_t
{
    LegacyPvrtc4 = 0x19,
    LegacyRgba8888 = 0x12,
    LegacyMipMap = 0x100,
    LegacyCubeMap = 0x1000,
    LegacyAlpha = 0x8000,
    LegacyMagic = 0x21525650, // "PVR!"
    Version3Magic = 0x03525650,
};

// Least significant byte first on any host, so LegacyMagic comes out as the characters P, V, R, !.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a
        // signal before any byte was written just repeats the call.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

// A large texture is written from its own bytes, without a copy.
bool PvrFile::Layout(const Texture& texture, Form form, std::vector<uint8_t>& head,
                     std::vector<std::pair<const uint8_t*, size_t>>& body)
{
    const TextureHeader& h = texture.header();
    if (form == PvrFile::Version3) {
        put32(head, Version3Magic);
        put32(head, h.premultiplied ? 2 : 0);
        // The 64-bit format goes out low half first. With the nine values below, the header is 16
        // + 36 = 52 bytes.
        put32(head, uint32_t(h.pixelFormat));
        put32(head, uint32_t(h.pixelFormat >> 32));
        for (uint32_t v : {h.colourSpace, h.channelType, h.height, h.width, h.depth, h.surfaces, h.faces,
                           h.mipLevels, 0u}) {
            put32(head, v);
        }
        body.emplace_back(texture.data().data(), texture.data().size());
        return true;
    }
    // Refused before anything is appended, so head and body stay as they were.
    if (!h.isPvrtc() && h.pixelFormat != RGBA8888) {
        return false;
    }
    const bool alpha = h.pixelFormat != PVRTC_4bpp_RGB;
    uint32_t flags = h.isPvrtc() ? LegacyPvrtc4 : LegacyRgba8888;
    if (h.mipLevels > 1) {
        flags |= LegacyMipMap;
    }
    if (h.faces == 6) {
        flags |= LegacyCubeMap;
    }
    if (alpha) {
        flags |= LegacyAlpha;
    }
    // Channel masks are given for RGBA8888 only and are 0 for PVRTC. The level count excludes the
    // top level, so a texture without mipmaps stores 0.
    const bool rgba = h.pixelFormat == RGBA8888;
    for (uint32_t v :
         {52u, h.height, h.width, h.mipLevels - 1, flags, uint32_t(h.dataSize()), h.bitsPerPixel(),
          rgba ? 0x000000FFu : 0u, rgba ? 0x0000FF00u : 0u, rgba ? 0x00FF0000u : 0u, rgba ? 0xFF000000u : 0u,
          uint32_t(LegacyMagic), h.faces * h.surfaces}) {
        put32(head, v);
    }
    // The legacy form stores face by face, each with its levels.
    for (unsigned f = 0; f < h.faces; ++f) {
        for (unsigned l = 0; l < h.mipLevels; ++l) {
            body.emplace_back(texture.surface(l, f), h.surfaceSize(l));
        }
    }
    return true;
}

std::vector<uint8_t> PvrFile::ToBytes(const Texture& texture, Form form)
{
    std::vector<uint8_t> out;
    std::vector<std::pair<const uint8_t*, size_t>> body;
    if (!Layout(texture, form, out, body)) {
        // An empty result means that the form cannot hold the pixel format.
        return {};
    }
    out.reserve(out.size() + texture.header().dataSize());
    for (const auto& [bytes, size] : body) {
        out.insert(out.end(), bytes, bytes + size);
    }
    return out;
}

// Creates a hidden file in the target's own directory, because rename cannot cross file systems:
// "tex/a.pvr" gives "tex/.a.pvr." and six random characters. On failure it returns -1 with errno
// set for the caller.
int PvrFile::CreateBeside(const std::string& path, std::string* temp)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    const size_t slash = path.find_last_of('/');
    const std::string stem = slash == std::string::npos
                                 ? "." + path + "."
                                 : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) {
            name += letters[random() % (sizeof(letters) - 1)];
        }
        // O_EXCL makes open fail if the name exists, so no other file is overwritten; only that
        // case tries another name. Mode 0666 leaves the final permissions to the umask.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temp = std::move(name);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

bool PvrFile::Save(const Texture& texture, const std::string& path, Form form, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    std::vector<uint8_t> head;
    std::vector<std::pair<const uint8_t*, size_t>> body;
    if (!Layout(texture, form, head, body)) {
        return fail("the pixel format has no legacy pixel type");
    }
    std::string temp;
    const int fd = CreateBeside(path, &temp);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    bool written = writeAll(fd, head.data(), head.size());
    for (size_t i = 0; written && i < body.size(); ++i) {
        written = writeAll(fd, body[i].first, body[i].second);
    }
    // Kept now because close may change errno.
    const int writeErrno = errno;
    // close stands first so that it runs even after a failed write; it can itself report a late
    // write error.
    if (::close(fd) != 0 || !written) {
        const std::string why = std::strerror(written ? errno : writeErrno);
        ::unlink(temp.c_str());
        return fail(why);
    }
    // Until this succeeds an existing file at path is untouched, and the rename replaces it in one
    // step, so readers see either the old or the new file.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail(why);
    }
    return true;
}

} // namespace kvo::pvr
