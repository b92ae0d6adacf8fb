#pragma once
// Model exchange files written by tests through the model exchange layer: the layout in
// UTM zone 32N, a version row, features from WKT, textures, models and TIN surfaces.

#include "QMX/DbObject.h"
#include "QMX/Materials.h"
#include "QMX/Models.h"
#include "QMX/Schema.h"
#include "QMX/Textures.h"
#include "QMX/TinSurface.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/StringUtils.h"

#include <QBuffer>
#include <QImage>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ymrtest {

class QmxFile
{
public:
    // A new file with the layout in the system of code cs; version "" writes no version row.
    explicit QmxFile(const std::wstring& path, const std::wstring& version = L"2.0",
                     const std::wstring& cs = L"UTM84-32N")
    {
        fdo::DatabaseSqlite::CreateStore(path);
        db = fdo::DatabaseSqlite::Open(path, true, false);
        qmx::Schema::Setup(db.get(), fdo::CoordSys(L"", cs.c_str(), L""));
        if (!version.empty()) {
            qmx::DbObject(db.get(), qmx::Schema::VersionTable()).Insert({{L"VERSION", fdo::Value(version)}});
        }
    }

    // A feature row: geometry from WKT, further columns by name.
    int64_t feature(const wchar_t* table, const std::wstring& wkt,
                    std::vector<std::pair<std::wstring, fdo::Value>> values = {})
    {
        values.emplace_back(L"GEOMETRY", fdo::Value(kvo::GeometryBuffer::FromWkt(wkt)->ToWkb()));
        return qmx::DbObject(db.get(), table).Insert(values);
    }
    void texture(const std::wstring& name, const std::vector<uint8_t>& bytes)
    {
        qmx::Textures(db.get()).Add(name, bytes);
    }
    void model(const std::wstring& name, const std::string& data, const std::string& mtl = "")
    {
        qmx::Models(db.get()).Add(name, {data.begin(), data.end()}, {mtl.begin(), mtl.end()});
    }
    void model(const std::wstring& name, const std::vector<uint8_t>& data)
    {
        qmx::Models(db.get()).Add(name, data);
    }
    int64_t material(const std::wstring& map, const std::wstring& diffuse, double opacity)
    {
        return qmx::Materials(db.get()).Add(L"m", map, diffuse, opacity);
    }
    // An n x n grid from (x0, y0), step apart, heights z0 + x index.
    void tin(const std::wstring& name, int n, double x0, double y0, double z0, double step = 10)
    {
        qmx::TinSurface t(db.get());
        t.Create(name);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                t.AddPoint({x0 + step * x, y0 + step * y, z0 + x, 0});
            }
        }
        for (int y = 0; y + 1 < n; ++y) {
            for (int x = 0; x + 1 < n; ++x) {
                const int a = x + y * n;
                t.AddTriangle({{a, a + 1, a + n + 1, -1, -1, -1}, 0});
                t.AddTriangle({{a, a + n + 1, a + n, -1, -1, -1}, 0});
            }
        }
        t.Finish();
    }

    std::unique_ptr<fdo::DatabaseSqlite> db;
};

inline std::vector<uint8_t> pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::darkRed);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The text of a file.
inline std::string fileText(const std::wstring& path)
{
    std::ifstream in(kvo::W2U(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace ymrtest
