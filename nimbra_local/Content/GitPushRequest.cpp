/*
 * Reads a push body in one pass, with a single offset handed from step to step: ref lines up to
 * the flush "0000", the pack header, the objects, then the checksum. Each helper moves the offset
 * only when it succeeds and keeps it within the body, which the unsigned subtractions rely on. The
 * first thing that does not fit ends the reading with nothing, so a caller never sees half a
 * request.
 */
#include "nimbra_local/Content/GitPushRequest.h"

#include "nimbra_local/Content/GitFiles.h"

#include <cstdint>
#include <sstream>

#include <zlib.h>

namespace nimbra {

namespace {

// Lower case only, as git writes ids; an id with "A" to "F" is refused.
bool isHexId(const std::string& text)
{
    return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One pkt-line's text at at (moved past it); nothing for a flush or anything that is not a line.
std::optional<std::string> pktLine(const std::string& body, size_t& at)
{
    if (body.size() - at < 4) {
        return std::nullopt;
    }
    size_t length = 0;
    for (size_t i = 0; i < 4; ++i) {
        const char c = body[at + i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        length = length * 16 + static_cast<size_t>(digit);
    }
    // The length counts its own four digits: "0009abcd\n" is 9 long and gives "abcd". Lengths 0 to
    // 4 carry no text, so a flush ends here as well.
    if (length < 5 || length > body.size() - at) {
        return std::nullopt;
    }
    std::string text = body.substr(at + 4, length - 4);
    at += length;
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// Whole objects only: 1 commit, 2 tree, 3 blob, 4 tag.
const char* typeName(unsigned type)
{
    // Slot 0 keeps the index equal to the type number. The delta types 6 and 7 fall outside and
    // give null, which makes Read refuse the pack.
    static const char* const names[] = {nullptr, "commit", "tree", "blob", "tag"};
    return type >= 1 && type <= 4 ? names[type] : nullptr;
}

// The inflated object of size bytes at at (moved past its compressed bytes), within end.
std::optional<std::string> inflated(const std::string& body, size_t& at, size_t end, size_t size)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return std::nullopt;
    }
    // One byte more than the object: a stream that holds more ends short of Z_STREAM_END.
    std::string out(size + 1, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
    zs.avail_in = static_cast<uInt>(end - at);
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const size_t used = zs.total_in;
    const size_t made = zs.total_out;
    inflateEnd(&zs);
    // The made check refuses a stream that ends early and one that ends exactly one byte too long.
    if (rc != Z_STREAM_END || made != size) {
        return std::nullopt;
    }
    at += used;
    out.resize(size);
    return out;
}

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the higher
// ones. The bytes 00 00 01 02 give 258.
uint32_t bigEndian(const std::string& body, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(body[at + i]);
    }
    return value;
}

} // namespace

std::optional<GitPushRequest> GitPushRequest::Read(const std::string& body)
{
    GitPushRequest request;
    size_t at = 0;
    for (;;) {
        if (body.compare(at, 4, "0000") == 0) {
            at += 4;
            break;
        }
        std::optional<std::string> line = pktLine(body, at);
        if (!line) {
            return std::nullopt;
        }
        // Only the first update line carries capabilities, after a NUL. They are cut off here so
        // that the line then has the same shape as the others.
        if (request.updates.empty()) {
            const size_t nul = line->find('\0');
            if (nul == std::string::npos) {
                return std::nullopt;
            }
            std::istringstream words(line->substr(nul + 1));
            for (std::string word; words >> word;) {
                request.capabilities.push_back(word);
            }
            line->resize(nul);
        }
        Update update;
        update.oldId = line->substr(0, 40);
        update.newId = line->size() > 41 ? line->substr(41, 40) : std::string();
        update.ref = line->size() > 82 ? line->substr(82) : std::string();
        // The old id fills 0 to 39, the new id 41 to 80, and the ref starts at 82 with at least
        // one character. The size test comes first because the indexing after it depends on it.
        if (line->size() <= 82 || (*line)[40] != ' ' || (*line)[81] != ' ' || !isHexId(update.oldId) ||
            !isHexId(update.newId) || update.ref.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        request.updates.push_back(update);
    }
    // 12 bytes of pack header and 20 of checksum are the least a pack can have; past this test the
    // reads at fixed offsets stay inside the body.
    if (request.updates.empty() || body.size() - at < 12 + 20 || body.compare(at, 4, "PACK") != 0) {
        return std::nullopt;
    }
    const size_t packStart = at;
    const size_t packEnd = body.size() - 20;
    const uint32_t version = bigEndian(body, at + 4);
    const uint32_t count = bigEndian(body, at + 8);
    // A small pack only: what is larger is no push this form is for.
    if ((version != 2 && version != 3) || count > 64) {
        return std::nullopt;
    }
    at += 12;
    for (uint32_t i = 0; i < count; ++i) {
        if (at >= packEnd) {
            return std::nullopt;
        }
        unsigned char byte = static_cast<unsigned char>(body[at++]);
        const char* type = typeName((byte >> 4) & 7);
        size_t size = byte & 15;
        // The first byte holds three type bits and the low four size bits, each further byte seven
        // more. 0x95 0x0a is type 1 with size 5 + (10 << 4) = 165. The shift stops at 25, so a
        // size has at most 32 bits.
        for (int shift = 4; byte & 0x80; shift += 7) {
            if (at >= packEnd || shift > 28) {
                return std::nullopt;
            }
            byte = static_cast<unsigned char>(body[at++]);
            size |= static_cast<size_t>(byte & 0x7f) << shift;
        }
        // Checked before inflating, because the output buffer is allocated from this declared
        // size.
        if (!type || size > (4u << 20)) {
            return std::nullopt;
        }
        std::optional<std::string> content = inflated(body, at, packEnd, size);
        if (!content) {
            return std::nullopt;
        }
        // A braced list is evaluated left to right, so the id is computed before the content is
        // moved away.
        request.objects.push_back({type, gitfiles::ObjectId(type, *content), std::move(*content)});
    }
    if (at != packEnd ||
        gitfiles::Sha1(body.substr(packStart, packEnd - packStart)) != body.substr(packEnd)) {
        return std::nullopt;
    }
    return request;
}

} // namespace nimbra
