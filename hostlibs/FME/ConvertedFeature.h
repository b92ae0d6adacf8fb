#pragma once
// One city object converted for a model exchange file: the row of its feature table, its 3D
// model and the textures that model names, or the triangles of a terrain surface. Made by the
// converters, written by QmxWriter.

#include "FdoBridge/Value.h"
#include "YMR_Fbx/SffFile.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace fme {

struct ConvertedFeature
{
    const wchar_t* table = nullptr; // a feature table of qmx::Schema
    std::wstring externalId;
    std::wstring name;
    std::wstring description;
    std::vector<uint8_t> geometry; // WKB, in the file's coordinate system

    // A 3D model in coordinates relative to origin (the model's placement); none when empty.
    kvo::SffFile model;
    std::array<double, 3> origin{{0, 0, 0}};
    // Texture names the model uses, relative to the source's folder ("/" separators).
    std::vector<std::wstring> textures;
    double roofHeight = std::numeric_limits<double>::quiet_NaN();

    // Further attributes: name and value (text, integer or real).
    std::vector<std::pair<std::wstring, fdo::Value>> attributes;

    // A terrain surface (table SURFACES): points and triangles by point index.
    std::vector<std::array<double, 3>> tinPoints;
    std::vector<std::array<int32_t, 3>> tinTriangles;
};

} // namespace fme
