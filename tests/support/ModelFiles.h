#pragma once
// 3D model files written by tests: boxes as OBJ files with an optional material file and
// texture, and a small PNG image.

#include "YMR_Core/StringUtils.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <fstream>
#include <string>

namespace ymrtest {

// A 4 x 4 PNG of one colour; true when written.
inline bool writePng(const std::wstring& path, QColor color = Qt::red)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image.save(kvo::toQ(path), "PNG");
}

// A box from (x0, y0, z0) to (x1, y1, z1) in the file's own coordinates, six quads with
// texture coordinates. With a material library name, the library (beside the OBJ) gives the
// material "skin" a diffuse colour and, when texture is not empty, that texture ("map_Kd").
inline void writeBoxObj(const std::wstring& path, double x0, double y0, double z0, double x1, double y1,
                        double z1, const std::string& mtlName = "", const std::string& texture = "")
{
    std::ofstream obj(kvo::W2U(path));
    if (!mtlName.empty()) {
        obj << "mtllib " << mtlName << "\n";
        const std::wstring dir = path.substr(0, path.find_last_of(L'/') + 1);
        std::ofstream mtl(kvo::W2U(dir) + mtlName);
        mtl << "newmtl skin\nKd 0.8 0.4 0.2\n";
        if (!texture.empty()) {
            mtl << "map_Kd " << texture << "\n";
        }
    }
    const double xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
    for (int i = 0; i < 8; ++i) {
        obj << "v " << xs[i & 1] << " " << ys[(i >> 1) & 1] << " " << zs[(i >> 2) & 1] << "\n";
    }
    obj << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    if (!mtlName.empty()) {
        obj << "usemtl skin\n";
    }
    // Corners: bit 0 x, bit 1 y, bit 2 z (1-based in the file).
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& f : faces) {
        obj << "f";
        for (int k = 0; k < 4; ++k) {
            obj << " " << f[k] << "/" << (k + 1);
        }
        obj << "\n";
    }
}

} // namespace ymrtest
