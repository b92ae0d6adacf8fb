// The LandXML reader and the plan-geometry converters on arbitrary bytes: the reader must read
// or refuse with a reason, never crash, hang or expand entities; what it reads must convert or
// be refused with an LX::Exception.
#include "YMR_Data/LandXML/LandXMLAlignmentConverter.h"
#include "YMR_Data/LandXML/LandXMLReader.h"
#include "YMR_Data/LandXML/LandXMLStructConverter.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>

namespace {

void convert(const kvo::LandXMLAlignmentConverter& converter, const std::shared_ptr<LX::CoordGeom>& geometry)
{
    if (!geometry) {
        return;
    }
    try {
        converter.convert(geometry.get());
    } catch (const LX::Exception&) {
    }
}

void convertParcels(const kvo::LandXMLAlignmentConverter& converter,
                    const std::vector<std::shared_ptr<LX::Parcel>>& parcels)
{
    for (const auto& p : parcels) {
        convert(converter, p->coordGeom);
        if (p->parcels) {
            convertParcels(converter, *p->parcels);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LX::Document doc;
    std::wstring error;
    if (!kvo::LandXMLReader::Read(buffer, doc, error)) {
        if (error.empty()) {
            std::abort(); // every refusal says why
        }
        return 0;
    }
    const kvo::LandXMLAlignmentConverter converter(1.0);
    for (const auto& a : doc.alignments) {
        convert(converter, a->coordGeom);
    }
    convertParcels(converter, doc.parcels);
    for (const auto& s : doc.structs) {
        double x = 0, y = 0, h = 0, o = 0;
        kvo::PipeConnectorType type = kvo::PipeConnectorType::Junction;
        try {
            kvo::LandXMLStructConverter::Convert(s.get(), x, y, h, o, type);
        } catch (const LX::Exception&) {
        }
    }
    return 0;
}
