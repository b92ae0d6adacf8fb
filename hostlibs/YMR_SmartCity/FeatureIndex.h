#pragma once
// Where the features, the terrain triangles and the terrain textures of chosen classes lie, in the
// generator's target coordinates: built once with one read of each class, then shared read-only by the
// threads of many generator passes, so that a pass over a box reads only what meets that box instead of every
// row of its classes.
//
// A class is covered only when it was read whole: a class whose rows or terrain files cannot be
// read is left to the generator's full read, which reports the failure as it always has.

#include "YMR_Core/BBox.h"
#include "YMR_SmartCity/GroundTexture.h"
#include "YMR_SmartCity/SmartCityGenerator.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kvo {

class FeatureIndex
{
public:
    using Triangle = std::array<ymr::Vec<3, double>, 3>;

    // Reads every row of the classes through settings.db, with geometry taken to the target by
    // settings.transform. cellSize (in target units) is the side of the grid's cells; about the
    // size of the boxes asked for keeps the candidates of a box few.
    static std::shared_ptr<const FeatureIndex> Build(const SmartCityGenerator::Settings& settings,
                                                     const std::vector<int16_t>& classIds, double cellSize);

    // The same build shared by threads, each with its own connection: Plan cuts every class
    // into parts by ranges of ids, each thread reads parts with Read through its own settings.db,
    // and Join puts them together in id order, which gives the index of Build. Given the cell
    // size, Read also makes the part's grid, so that the join only gathers the parts: each part
    // stays a piece of its class's index of its own, its lists neither copied nor indexed again.
    struct Part;
    // Up to parts parts of each class (a class without rows or ids gets one); classes the index
    // leaves to the generator get none.
    static std::vector<Part> Plan(const SmartCityGenerator::Settings& settings,
                                  const std::vector<int16_t>& classIds, int parts);
    static void Read(const SmartCityGenerator::Settings& settings, Part& part, double cellSize = 0);
    // A class is covered when every one of its parts was read.
    static std::shared_ptr<FeatureIndex> Join(std::vector<Part> parts, double cellSize);
    // One index of the classes of several (each class in one of them), so that the parts of
    // each class can be joined as soon as they are read, beside the reads of other classes'
    // parts. The indexes are left empty.
    static std::shared_ptr<const FeatureIndex>
    Merge(const std::vector<std::shared_ptr<FeatureIndex>>& indexes);

    bool covers(int16_t classId) const;
    // Ids, ascending, of the features of a covered class whose target bounds meet box (edges
    // touching count), the same test the generator makes first.
    std::vector<int64_t> features(int16_t classId, const ymr::BBox2d& box) const;
    // The visible triangles of a covered terrain class that meet box, in target coordinates and
    // in the order of a full read (rows by id, each row's triangles as its file gives them).
    std::vector<Triangle> triangles(int16_t classId, const ymr::BBox2d& box) const;
    // Every row of a covered terrain-texture class that can be draped, in the class's order: a
    // pass places those under its ground (which reaches past its box).
    std::vector<GroundTexture::Row> textures(int16_t classId) const;
    // How many features or triangles of a class meet box (0 for a class not covered): what a
    // pass over box has to make, for choosing which passes start first.
    size_t count(int16_t classId, const ymr::BBox2d& box) const;
    // About as many as count, for ranking passes by their work where count's exact list costs
    // too much: the items the grid lists in each cell the box reaches, weighted by the share of
    // the cell the box covers (items without finite bounds count whole). The same index and box
    // give the same figure.
    double estimate(int16_t classId, const ymr::BBox2d& box) const;

private:
    // Items by bounds: the cells each item's bounds reach list it; bounds that are not finite
    // go to a list every query tests.
    class Grid
    {
    public:
        void build(const std::vector<ymr::BBox2d>& bounds, double cellSize);
        bool built(double cellSize) const { return m_built == cellSize && cellSize > 0; }
        // Whether any item may meet box: false when the box misses the extent of every item.
        bool mayMeet(const ymr::BBox2d& box) const;
        // Indexes, ascending, of the items whose bounds meet box.
        std::vector<uint32_t> query(const std::vector<ymr::BBox2d>& bounds, const ymr::BBox2d& box) const;
        double estimate(const ymr::BBox2d& box) const;

    private:
        // The cells a box reaches, clamped to the grid: columns x0..x1, rows y0..y1.
        struct Cells
        {
            int x0, x1, y0, y1;
        };
        Cells cellsOf(const ymr::BBox2d& box) const;

        double m_built = 0; // the cell size asked for
        double m_origin[2] = {0, 0};
        double m_cell = 1;
        int m_n[2] = {0, 0};
        ymr::BBox2d m_extent; // of the items with finite bounds
        // Items of cell c: m_items[m_start[c] .. m_start[c + 1]).
        std::vector<size_t> m_start;
        std::vector<uint32_t> m_items;
        std::vector<uint32_t> m_everywhere;
    };

public:
    struct Part
    {
        int16_t classId = -1;
        int64_t first = 0; // the ids read: [first, last]
        int64_t last = -1;
        bool read = false;
        std::vector<ymr::BBox2d> bounds;
        std::vector<int64_t> ids;                 // features
        std::vector<Triangle> triangles;          // terrain
        std::vector<GroundTexture::Row> textures; // terrain textures, read whole in one part
        Grid grid;                                // made by Read when given a cell size
    };

private:
    // The parts of a class in id order, each with its own grid: their items follow on in that
    // order, so a query's items from each part in turn are in the order of a full read.
    using ClassEntry = std::vector<Part>;

    std::map<int16_t, ClassEntry> m_classes;
};

} // namespace kvo
