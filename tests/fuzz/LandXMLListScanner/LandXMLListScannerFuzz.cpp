// The LandXML reader on arbitrary bytes, read from a file (which scans plain point and face
// lists from the bytes) and from a buffer (the stream reader alone): both must give the same
// document or the same refusal. The one allowed difference: in a file with a malformed UTF-8
// sequence, both refuse, but the stream reader decodes a block at a time (reporting the
// sequence at the block's start, or past the first block as an early end) while the file path
// reports the first fault in file order.
#include "YMR_Data/LandXML/LandXMLReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

bool same(const LX::Surface& a, const LX::Surface& b)
{
    const auto sameUnknown = [](const auto& x, const auto& y) {
        return bool(x) == bool(y) && (!x || (x->face == y->face && x->id == y->id));
    };
    return a.name == b.name && a.surfType == b.surfType && a.pointIds == b.pointIds &&
           a.pointRefs == b.pointRefs && a.points.size() == b.points.size() &&
           std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof a.points[0]) == 0 &&
           a.faces == b.faces && a.hiddenFaces == b.hiddenFaces &&
           sameUnknown(a.unknownCorner, b.unknownCorner);
}

bool same(const LX::Document& a, const LX::Document& b)
{
    if (a.unread != b.unread || a.surfaces.size() != b.surfaces.size() ||
        a.cgPoints.size() != b.cgPoints.size()) {
        return false;
    }
    for (size_t i = 0; i < a.surfaces.size(); ++i) {
        if (!same(*a.surfaces[i], *b.surfaces[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/input.xml";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    LX::Document fromFile;
    std::wstring fileError;
    const bool fileOk =
        kvo::LandXMLReader::Read(QString::fromStdString(path).toStdWString(), fromFile, fileError);

    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LX::Document fromBuffer;
    std::wstring bufferError;
    const bool bufferOk = kvo::LandXMLReader::Read(buffer, fromBuffer, bufferError);

    const std::wstring encoding = L"Encountered incorrectly encoded content.";
    const bool encodingError =
        fileError.find(encoding) != std::wstring::npos || bufferError.find(encoding) != std::wstring::npos;
    if (fileOk != bufferOk || (fileOk && !same(fromFile, fromBuffer)) ||
        (!fileOk && fileError != bufferError && !encodingError)) {
        std::abort();
    }
    return 0;
}
