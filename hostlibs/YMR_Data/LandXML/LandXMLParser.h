#pragma once
// Reads a LandXML file into the object model (LandXMLObjects.h) and answers what the import
// asks of it: element names by category, element maps, units, coordinate system, extent, the
// named points and where pipes meet structures.
//
// Safety: the file is read as a stream; a document type declaration (and so any entity
// definition) is refused, nothing outside the file is fetched, and elements nest at most
// MaxDepth levels (parcels at most MaxParcelDepth levels). A file that breaks off, or holds
// a malformed number or an unknown unit, is refused as a whole: loadLandXMLFile answers false
// and lastError says where and why.
//
// The maps and the document are shared and stay valid after the parser is gone. One parser
// reads one file at a time; not thread safe.

#include "YMR_Core/BBox.h"
#include "YMR_Core/SRSCoordSys.h"
#include "YMR_Core/Units.h"
#include "YMR_Data/LandXML/LandXMLObjects.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

// Which life-cycle states a name list takes in. An element without a state is always taken.
struct Filter
{
    enum State : int
    {
        Existing = 1,
        Proposed = 2,
        Abandoned = 4,
        Destroyed = 8,
        All = 15
    };
};

class LandXMLParser
{
public:
    template <class T> using Map = std::map<std::wstring, std::shared_ptr<T>>;
    template <class T> using MapPtr = std::shared_ptr<const Map<T>>;
    using Point3 = ymr::Vec<3, double>;
    using PointMap = std::map<std::wstring, Point3>;
    // Where one pipe meets a structure: the point in the structure's plan centre at the pipe's
    // invert, and the distance from that centre to the structure's wall (linear unit), which
    // the pipe's geometry leaves out.
    struct PipePoint
    {
        Point3 point{};
        double value = 0.0;
    };
    // Structure name -> pipe name -> where that pipe meets it.
    using StructInfos = std::map<std::wstring, std::map<std::wstring, PipePoint>>;

    static constexpr int MaxDepth = 256;
    static constexpr int MaxParcelDepth = 32;

    LandXMLParser();
    ~LandXMLParser();
    LandXMLParser(const LandXMLParser&) = delete;
    LandXMLParser& operator=(const LandXMLParser&) = delete;

    // True when the file can be read and its root element is LandXML; reads only up to it.
    bool isLandXMLFileValid(const std::wstring& path);
    // Reads the whole file; false (and the content dropped) when it cannot be read.
    bool loadLandXMLFile(const std::wstring& path);
    // Why the last check or load failed: "line L, column C: reason" or a file error.
    const std::wstring& lastError() const { return m_error; }
    // The document read last; null when none was read.
    std::shared_ptr<const LX::Document> getLandXMLContent() const { return m_doc; }

    Unit getSourceUnits() const;
    Unit getSourceDiameterUnits() const;
    // The file's coordinate system (its WKT, else its EPSG code, else its name); null when it
    // names none that is known.
    std::shared_ptr<SRSCoordSys> getCoordinateSystem() const;
    // The 3D box of every coordinate of the file (a file without heights gets z 0 to 0);
    // computed by computeBBox, empty before.
    void computeBBox();
    ymr::BBox3d getSrcExtent() const { return m_extent; }

    // Names in file order, of the elements whose state the filter takes in (Filter::State).
    std::vector<std::wstring> getTerrainSurfaceNames(int filter) const;
    std::vector<std::wstring> getRoadwayNames(int filter) const;
    std::vector<std::wstring> getParcelNames(int filter) const; // top-level parcels
    std::vector<std::wstring> getPipeNames(int filter) const;
    std::vector<std::wstring> getStructNames(int filter) const;
    std::vector<std::wstring> getAlignmentNames(int filter) const;
    // The alignments a roadway refers to, in its order; empty for an unknown roadway.
    std::vector<std::wstring> getAlignmentNames(const std::wstring& roadway) const;

    // Name -> element. A name given twice maps to its first element.
    MapPtr<LX::Surface> getSurfaceMap() const { return m_surfaces; }
    MapPtr<LX::Roadway> getRoadwayMap() const { return m_roadways; }
    MapPtr<LX::Parcel> getParcelMap() const { return m_parcels; }
    MapPtr<LX::Pipe> getPipeMap() const { return m_pipes; }
    MapPtr<LX::Struct> getStructMap() const { return m_structs; }
    MapPtr<LX::Alignment> getAlignmentMap() const { return m_alignments; }

    // Fills the structure information: every structure gets an entry; every pipe that names a
    // structure (or that a structure's invert names) gets its point there. A structure
    // without a centre point gets no points.
    void derivePipesFromStructs();
    // CgPoint name -> point (those with coordinates).
    const PointMap& getPointRefs() const { return m_pointRefs; }
    StructInfos& getStructInfos() { return m_structInfos; }

private:
    void clear();

    std::wstring m_error;
    std::shared_ptr<LX::Document> m_doc;
    MapPtr<LX::Surface> m_surfaces;
    MapPtr<LX::Roadway> m_roadways;
    MapPtr<LX::Parcel> m_parcels;
    MapPtr<LX::Pipe> m_pipes;
    MapPtr<LX::Struct> m_structs;
    MapPtr<LX::Alignment> m_alignments;
    PointMap m_pointRefs;
    StructInfos m_structInfos;
    ymr::BBox3d m_extent;
};

} // namespace kvo
