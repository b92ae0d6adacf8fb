#pragma once
// The layout of a model exchange file: an SQLite store (reached through FdoBridge) with one
// feature table per kind of city object, the tables of textures, 3D models and materials that
// the features refer to, the TIN storage of terrain surfaces, and the version table.
//
// Every table has the identity column DbObject::_ID(). Feature tables also have the columns
// of Feature below (GEOMETRY in the file's coordinate system) and columns of their own kind.
// Columns named like a model attribute (ROOFHEIGHT for RoofHeight) carry that attribute.

#include "FdoBridge/CoordSys.h"
#include "FdoBridge/DatabaseDef.h"

#include <string>

namespace fdo {
class Database;
} // namespace fdo

namespace qmx {

class Schema
{
public:
    // The format version this layer reads and writes.
    static const wchar_t* Version();

    // Table names.
    static const wchar_t* VersionTable();  // "QMX_VERSION", column "VERSION"
    static const wchar_t* Textures();      // "TEXTURES"
    static const wchar_t* Models();        // "MODELS"
    static const wchar_t* Materials();     // "MATERIALS"
    static const wchar_t* Surfaces();      // "SURFACES" (a feature table)
    static const wchar_t* TinStorage();    // holds "__qcvl_": never offered as a feature table
    static const wchar_t* VersionColumn(); // "VERSION"

    // The feature tables with the class type of the model's classes they correspond to, in
    // file order: WATER_AREAS 201, COVERAGES 202, TREES 203, POINTS 204, ROADS 205, RAILS 206,
    // BUILDINGS 208, PIPES 209, STRUCTS 210, SURFACES 102.
    struct FeatureTable
    {
        const wchar_t* name;
        int classType;
    };
    static const FeatureTable* FeatureTables(int& count);

    // The whole layout, the geometry columns in coordinate system cs.
    static fdo::DatabaseDef Definition(const fdo::CoordSys& cs);

    // Creates the tables and columns of the layout that the store lacks (tables and columns of
    // its own stay). False (logged by the store) when the store refuses.
    static bool Setup(fdo::Database* db, const fdo::CoordSys& cs);

    // Writes the version row (Version()) into the version table; false when it cannot.
    static bool StampVersion(fdo::Database* db);
};

// Columns of every feature table.
struct Feature
{
    static const wchar_t* _NAME();
    static const wchar_t* _DESCRIPTION();
    static const wchar_t* _EXTERNAL_ID();
    // Name of a row of MODELS (may be null).
    static const wchar_t* _MODEL_URI();
    // Placement of the model: 16 numbers, row by row, separated by commas (may be null).
    static const wchar_t* _MODEL_XFORM();
    static const wchar_t* _GEOMETRY();
    // COVERAGES only: external id of the corridor a render region belongs to, and its material.
    static const wchar_t* _PARENT_ID();
    static const wchar_t* _MATERIAL_ID();
};

} // namespace qmx
