/*
 * Turns a surface's points, break lines and hidden triangles into one checksummed run of bytes and
 * back. Writing walks the payload twice through forEachPiece, first into the hash that the header
 * carries and then into the output, so both walks must yield the same bytes in the same order.
 * Reading holds the whole file in memory and checks the header, the counts and the checksum before
 * it fills any list, then each coordinate and index as it goes.
 */
#include "YMR_Tin/TinFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvo {

namespace {

constexpr char Magic[4] = {'Y', 'T', 'I', 'N'};
// The sum of the fields that header() writes: 4 + 2 + 2 + 4 + 8 + 8 + 8 + 4 = 40.
constexpr size_t HeaderSize = 40;
constexpr size_t PointSize = 24;
constexpr size_t EdgeSize = 8;
constexpr size_t HiddenSize = 12;

constexpr uint32_t FnvOffset = 2166136261u;

// Passing the last result in as hash continues it, so hashing a payload piece by piece gives the
// same value as hashing it whole, which is how Decode checks it.
uint32_t fnv1a(const uint8_t* bytes, size_t size, uint32_t hash = FnvOffset)
{
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}

// Byte order by hand so that the format does not depend on the machine.
template <typename T> void putAt(uint8_t* out, T value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

template <typename T> T get(const uint8_t* in)
{
    // Copied rather than read through a cast pointer, as a field need not be aligned for T: the
    // point count sits at byte 12.
    T value;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The file's order already: one load, which a read of every point and line can afford.
    std::memcpy(&value, in, sizeof(T));
#else
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        bits |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    std::memcpy(&value, &bits, sizeof(T));
#endif
    return value;
}

size_t payloadSize(const TinData& data)
{
    return data.points.size() * PointSize + data.edges.size() * EdgeSize + data.hidden.size() * HiddenSize;
}

// Where the machine's own layout of the lists is the file's (little-endian, no padding), the
// lists are the payload's bytes as they stand.
constexpr bool RawLayout =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    sizeof(ymr::Vec<3, double>) == PointSize && sizeof(std::array<uint32_t, 2>) == EdgeSize &&
    sizeof(std::array<uint32_t, 3>) == HiddenSize;
#else
    false;
#endif

template <typename T, typename Sink> bool rawPieces(const std::vector<T>& list, Sink& sink)
{
    // Not a multiple of a point's 24 bytes, so a piece can end inside a point and sink must treat
    // it as plain bytes. For example, 50,000 points are 1,200,000 bytes and go out as 1,048,576
    // and 151,424.
    constexpr size_t piece = size_t(1) << 20;
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data());
    const size_t size = list.size() * sizeof(T);
    for (size_t at = 0; at < size; at += piece) {
        if (!sink(bytes + at, std::min(piece, size - at))) {
            return false;
        }
    }
    return true;
}

// The edges of edges (or of data when it is null) in pieces for sink.
template <typename Sink> bool edgePieces(const TinData& data, const TinFile::EdgeSource* edges, Sink& sink)
{
    if (!edges) {
        if (RawLayout) {
            return rawPieces(data.edges, sink);
        }
        // Wraps the list as a source, so the call below takes the buffered way and recurses just
        // once.
        const TinFile::EdgeSource own = [&data](const std::function<void(uint32_t, uint32_t)>& take) {
            for (const auto& e : data.edges) {
                take(e[0], e[1]);
            }
        };
        return edgePieces(data, &own, sink);
    }
    // Holds exactly 131,072 edges of 8 bytes, so the test for a full buffer is met exactly and no
    // edge is split.
    std::vector<uint8_t> piece(size_t(1) << 20);
    size_t at = 0;
    bool ok = true;
    (*edges)([&](uint32_t a, uint32_t b) {
        putAt(piece.data() + at, a);
        putAt(piece.data() + at + 4, b);
        at += EdgeSize;
        if (at == piece.size()) {
            // A source cannot be stopped from here: after a failure it runs on to its end, but
            // sink is not called again.
            ok = ok && sink(piece.data(), at);
            at = 0;
        }
    });
    return ok && (at == 0 || sink(piece.data(), at));
}

// Hands the payload to sink in pieces of at most about a megabyte, so that a large surface is
// never held twice in memory.
template <typename Sink>
bool forEachPiece(const TinData& data, Sink sink, const TinFile::EdgeSource* edges = nullptr)
{
    if (RawLayout) {
        return rawPieces(data.points, sink) && edgePieces(data, edges, sink) && rawPieces(data.hidden, sink);
    }
    std::vector<uint8_t> piece;
    piece.reserve(1 << 20);
    const auto flush = [&]() {
        const bool ok = piece.empty() || sink(piece.data(), piece.size());
        piece.clear();
        return ok;
    };
    // Flushes once 1,048,544 bytes are in. A value has at most 8 bytes, so the buffer stays within
    // its reserved megabyte and does not grow.
    const auto add = [&](auto value) {
        const size_t at = piece.size();
        piece.resize(at + sizeof(value));
        putAt(piece.data() + at, value);
        return piece.size() < (1 << 20) - 32 || flush();
    };
    for (const auto& p : data.points) {
        if (!add(p[0]) || !add(p[1]) || !add(p[2])) {
            return false;
        }
    }
    // The points still buffered must go out first, because edgePieces hands its own buffer
    // straight to sink; otherwise they would land behind the edges.
    if (!flush() || !edgePieces(data, edges, sink)) {
        return false;
    }
    for (const auto& t : data.hidden) {
        if (!add(t[0]) || !add(t[1]) || !add(t[2])) {
            return false;
        }
    }
    return flush();
}

std::vector<uint8_t> header(const TinData& data, uint32_t checksum, uint64_t edgeCount)
{
    std::vector<uint8_t> out(HeaderSize);
    std::memcpy(out.data(), Magic, 4);
    putAt<uint16_t>(out.data() + 4, TinFile::Version);
    putAt<uint16_t>(out.data() + 6, HeaderSize);
    putAt<uint32_t>(out.data() + 8, data.flags);
    putAt<uint64_t>(out.data() + 12, data.points.size());
    putAt<uint64_t>(out.data() + 20, edgeCount);
    putAt<uint64_t>(out.data() + 28, data.hidden.size());
    putAt<uint32_t>(out.data() + 36, checksum);
    return out;
}

uint32_t checksumOf(const TinData& data, const TinFile::EdgeSource* edges = nullptr)
{
    uint32_t hash = FnvOffset;
    // The result can be ignored, as this sink does not fail.
    forEachPiece(
        data,
        [&hash](const uint8_t* bytes, size_t size) {
            hash = fnv1a(bytes, size, hash);
            return true;
        },
        edges);
    return hash;
}

} // namespace

std::vector<uint8_t> TinFile::Encode(const TinData& data)
{
    std::vector<uint8_t> out = header(data, checksumOf(data), data.edges.size());
    // Room for the whole file at once, so that appending the pieces does not move the bytes
    // already there.
    out.reserve(HeaderSize + payloadSize(data));
    forEachPiece(data, [&out](const uint8_t* bytes, size_t size) {
        out.insert(out.end(), bytes, bytes + size);
        return true;
    });
    return out;
}

bool TinFile::Decode(const uint8_t* bytes, size_t size, TinData& data, std::wstring& error)
{
    // Emptied first, and again by the failures further down that have begun to fill it, so a
    // refused file leaves no partial surface behind.
    data = TinData();
    if (size < HeaderSize || std::memcmp(bytes, Magic, 4) != 0) {
        error = L"not a TIN file";
        return false;
    }
    const auto version = get<uint16_t>(bytes + 4);
    const auto headerSize = get<uint16_t>(bytes + 6);
    if (version != Version || headerSize != HeaderSize) {
        error = L"unsupported TIN file version " + std::to_wstring(version);
        return false;
    }
    const auto flags = get<uint32_t>(bytes + 8);
    const auto points = get<uint64_t>(bytes + 12);
    const auto edges = get<uint64_t>(bytes + 20);
    const auto hidden = get<uint64_t>(bytes + 28);
    const auto checksum = get<uint32_t>(bytes + 36);
    // Each count is bounded by the size before anything is multiplied or allocated.
    const size_t payload = size - HeaderSize;
    // The divisions keep the products from wrapping round: 2^61 edges times 8 would come to 0 in
    // 64 bits. The sum must then fit exactly, so 3 points, 3 edges and 1 hidden triangle need 72 +
    // 24 + 12 = 108 bytes after the header.
    if (points > payload / PointSize || edges > payload / EdgeSize || hidden > payload / HiddenSize ||
        points * PointSize + edges * EdgeSize + hidden * HiddenSize != payload) {
        error = L"TIN file is truncated or its counts do not match its size";
        return false;
    }
    // Edges and triangles name their points by 32-bit indexes.
    if (points > UINT32_MAX) {
        error = L"TIN file has too many points";
        return false;
    }
    const uint8_t* p = bytes + HeaderSize;
    // Checked before the lists are sized, so a damaged payload costs no allocation.
    if (fnv1a(p, payload) != checksum) {
        error = L"TIN file checksum does not match";
        return false;
    }
    data.flags = flags;
    data.points.resize(points);
    for (auto& pt : data.points) {
        for (int k = 0; k < 3; ++k, p += 8) {
            pt[k] = get<double>(p);
            if (!std::isfinite(pt[k])) {
                error = L"TIN file has a coordinate that is not a number";
                data = TinData();
                return false;
            }
        }
    }
    // Moves p on as it reads, so the edges must be read before the hidden triangles, in the file's
    // order. The index is unsigned, so one comparison covers its range, and with no points each
    // index is refused.
    auto index = [&](uint32_t& out) {
        out = get<uint32_t>(p);
        p += 4;
        return out < points;
    };
    data.edges.resize(edges);
    for (auto& e : data.edges) {
        if (!index(e[0]) || !index(e[1])) {
            error = L"TIN file has a break line outside its points";
            data = TinData();
            return false;
        }
    }
    data.hidden.resize(hidden);
    for (auto& t : data.hidden) {
        if (!index(t[0]) || !index(t[1]) || !index(t[2])) {
            error = L"TIN file has a triangle outside its points";
            data = TinData();
            return false;
        }
    }
    return true;
}

bool TinFile::Write(const std::wstring& path, const TinData& data)
{
    // The null becomes an empty EdgeSource, which the other Write takes to mean data.edges.
    return Write(path, data, data.edges.size(), nullptr);
}

// The edge source runs twice, once for the checksum and once for the bytes. If the runs differ, or
// edgeCount is not the number of edges handed over, the file is still written but Decode refuses
// it.
bool TinFile::Write(const std::wstring& path, const TinData& data, uint64_t edgeCount,
                    const EdgeSource& edges)
{
    const EdgeSource* source = edges ? &edges : nullptr;
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The checksum leads the payload: one pass computes it, a second writes.
    const auto write = [&file](const uint8_t* bytes, size_t size) {
        return file.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(size)) ==
               static_cast<qint64>(size);
    };
    const auto head = header(data, checksumOf(data, source), edgeCount);
    if (!write(head.data(), head.size()) || !forEachPiece(data, write, source)) {
        // Drops the temporary file, so a file already at path keeps its old content.
        file.cancelWriting();
        return false;
    }
    // The new content takes its place at path only here, and a failure to do so is returned as
    // false.
    return file.commit();
}

bool TinFile::Read(const std::wstring& path, TinData& data, std::wstring& error)
{
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        // Returns before Decode, so data keeps what it held, unlike after a failed decode.
        error = L"cannot open " + path;
        return false;
    }
    // A read that stops early is not reported here; Decode catches it, since the size no longer
    // matches the counts.
    const QByteArray bytes = file.readAll();
    return Decode(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                  data, error);
}

} // namespace kvo
