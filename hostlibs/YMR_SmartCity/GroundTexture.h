#pragma once
// An image draped on the ground: one row of a terrain-texture class (an imported relief or
// orthophoto tile), with the map from the generator's target coordinates to its texture
// coordinates. u runs along the image's columns and v down its rows (v = 0 is its first row);
// the image covers [0, 1] x [0, 1].
//
// The map goes through the row's own coordinate system (its CSCode; the model's when empty), so
// a texture imported in another system than the model's lies where it belongs. Not shared
// between threads: each pass of the generator places its own from the rows (Row), which are.

#include "YMR_Core/BBox.h"
#include "YMR_Core/Mat.h"
#include "YMR_Core/SRSTransform.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

class Database;
struct TransformSettings;

class GroundTexture
{
public:
    // Absolute path of the image file.
    const std::wstring& file() const { return m_file; }
    // Where the image lies in target coordinates (its corners' box).
    const ymr::BBox2d& footprint() const { return m_footprint; }
    // Texture coordinates of a target point; false when the point does not transform.
    bool uv(double x, double y, double& u, double& v) const;

    // A row of a terrain-texture class as read: what draping it takes, with where it lies in
    // target coordinates. Plain data: read once, it serves every pass of an export on any thread.
    struct Row
    {
        std::wstring file;
        std::wstring csCode; // the row's system; empty: the model's
        ymr::Mat3d worldToCell = ymr::Mat3d::identity();
        double cellsX = 0;
        double cellsY = 0;
        ymr::BBox2d footprint;
    };

    // The rows of the terrain-texture class classId that can be draped, in the order of the class
    // (later rows lie on top). False, with an ERROR line, when the class cannot be read; a row
    // whose file or coordinate system cannot be used is left out with an ERROR line naming it.
    static bool ReadRows(Database& db, int16_t classId, const TransformSettings& transform,
                         std::vector<Row>& out);
    // The rows whose images meet box (target coordinates), in their order, made ready to drape on
    // the calling thread; one whose system cannot be made there is left out with an ERROR line.
    static void Place(const std::vector<Row>& rows, const TransformSettings& transform,
                      const ymr::BBox2d& box, std::vector<GroundTexture>& out);
    // ReadRows, then Place.
    static bool Collect(Database& db, int16_t classId, const TransformSettings& transform,
                        const ymr::BBox2d& box, std::vector<GroundTexture>& out);

private:
    std::wstring m_file;
    ymr::Mat3d m_worldToCell = ymr::Mat3d::identity();
    double m_cellsX = 0;
    double m_cellsY = 0;
    // Target into the row's system; null when they are the same.
    SRSTransformPtr m_fromTarget;
    ymr::BBox2d m_footprint;
};

} // namespace kvo
