#pragma once
// The city generator: walks the features of chosen classes (or a list of features) that lie in
// a box of the target system and hands each, with the shapes made of it, to a model processor;
// then builds the ground of the pass from the terrain surfaces (TIN files and height grids) of
// the chosen terrain classes and hands it on too, with the images of the chosen terrain-texture
// classes (imported reliefs, orthophotos) that lie under it.
//
// The ground follows the features: roads and railways with a width lay the edges of their
// band into it as break lines. Outside sketch-2D mode the ground is also graded: a coverage
// area that is 3D or has an elevation offset becomes a flat pad at its mean ring height plus
// its offset (its outline a break line, the ground inside at that height).

#include "YMR_Core/BBox.h"
#include "YMR_Core/GeometryBuffer.h"
#include "YMR_SmartCity/AtlasReplacer.h"
#include "YMR_SmartCity/ElevationTest.h"
#include "YMR_SmartCity/FolderManager.h"
#include "YMR_SmartCity/IModelProcessor.h"
#include "YMR_SmartCity/TransformSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvo {

class Database;
class FeatureIndex;
class TextureCache;

class SmartCityGenerator
{
public:
    struct Settings
    {
        Settings(const std::wstring& filesFolder, const std::wstring& resourceFolder);

        Database* db = nullptr; // not owned
        int lod = 0;
        // Features lie on the existing ground and do not grade it.
        bool sketch2D = false;
        TransformSettings transform;
        // In target coordinates; features meeting no part of it are left out. Empty: the box only.
        GeometryBufferPtr exportRegion;
        FolderManager folders;
        // Not used: the ground of a pass lives in memory. Kept for the callers that set it.
        std::wstring tempFolder;
        // Ground under features whose geometry is 2D: their points take its height (a
        // building's footprint the lowest ground under its ring, so that it stands level).
        // None: 2D geometry stays at height 0.
        ElevationTestPtr elevationTest;
        // Where texture names are looked up, and the images once loaded (shared by the threads
        // of one run); either may be null.
        std::shared_ptr<AtlasReplacer> atlasReplacer;
        std::shared_ptr<TextureCache> textureCache;
        // Where the features of the classes lie (built over the same database and transform);
        // a pass then reads only what meets its box, with the same result. Null: every row.
        std::shared_ptr<const FeatureIndex> index;
    };

    // The features of the classes (repeated ids count once) whose geometry meets box (in
    // target coordinates) and the export region; with externalIdPrefix not empty only those
    // whose external id begins with it. False when the settings have no database, a class
    // cannot be read or the processor failed (the processor then says why).
    static bool Generate(IModelProcessor& processor, const Settings& settings, const ymr::BBox2d& box,
                         const std::wstring& externalIdPrefix, const std::vector<int16_t>& classIds);
    // The listed features (class id, feature id) that meet box; missing ones are skipped.
    static bool Generate(IModelProcessor& processor, const Settings& settings, const ymr::BBox2d& box,
                         const std::vector<std::pair<int16_t, int64_t>>& features);
};

} // namespace kvo
