#pragma once
// Writes converted city objects into a new model exchange file: the layout and version, one
// row per object in its feature table (with the object's attributes as columns, added as
// they come), its model into MODELS under a name unique in the file, the textures the model
// names (read from the source's folder, each once), and terrain surfaces into the TIN storage.
//
// The file is written in one transaction; finish commits it, abort (or destruction without
// finish) leaves no file. Textures are read only from inside the source's folder; a missing
// or refused texture is left out with a warning. One thread.

#include "FME/ConversionLog.h"
#include "FME/ConvertedFeature.h"

#include "FdoBridge/CoordSys.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace fdo {
class Database;
} // namespace fdo

namespace fme {

class QmxWriter
{
public:
    QmxWriter(const std::wstring& path, const std::wstring& sourceFolder, ConversionLog& log);
    ~QmxWriter();
    QmxWriter(const QmxWriter&) = delete;
    QmxWriter& operator=(const QmxWriter&) = delete;

    // Makes the file (nothing may exist at its path) with its layout; false (logged) on failure.
    // With northFirst the objects come with their first two axes swapped (a file in latitude,
    // longitude order): the file gets them east first, as its system's WKT is read.
    bool open(const fdo::CoordSys& cs, bool northFirst = false);
    // Writes one object; false (logged) when the file refuses a write.
    bool write(ConvertedFeature& feature);
    // Commits and closes; false (logged, file removed) on failure.
    bool finish();
    // Closes and removes the file.
    void abort();
    // After finish: puts the file at destination in one step (replacing a file there) and
    // flushes the folder, so that a crash after it cannot take the new name back. False (logged)
    // when it did not move (the file is removed then) or the folder could not be flushed.
    bool moveTo(const std::wstring& destination);

    // Rows written per feature table.
    const std::map<std::wstring, int64_t>& counts() const { return m_counts; }

    // A coordinate system for a GML srsName: "EPSG:25832", URNs with or without a version
    // ("urn:ogc:def:crs:EPSG:6.12:25832"), compound URNs and http names (their horizontal
    // system), ".../EPSG/0/25832", ".../epsg.xml#25832", the German "urn:adv:crs:ETRS89_UTM32...";
    // empty when none is named. Nothing is fetched.
    static fdo::CoordSys CoordSysFromSrsName(const std::string& srsName);
    // Whether the coordinates of a GML srsName come north first: the URN and the OGC's
    // ".../def/crs/..." names take the axis order the system's own definition gives (latitude
    // first for EPSG:4326 and EPSG:6697, northing first for some projected systems); the short
    // "EPSG:4326", the old ".../epsg.xml#4326" and the German names are east first.
    static bool NorthFirst(const std::string& srsName);
    // A name made of letters, digits, "_", "-" and "." only (others become "_"), at most 64
    // characters; "object" for an empty one.
    static std::wstring SafeName(const std::wstring& text);

private:
    // The column for an attribute of a table, added when new; -1 when it cannot be.
    int attributeColumn(const std::wstring& table, const std::wstring& name, const fdo::Value& value);
    std::wstring uniqueName(const std::wstring& wanted);
    void writeTexture(const std::wstring& name);

    // Swaps x and y of everything the object holds (keeping its faces' outward side).
    static void swapAxes(ConvertedFeature& feature);

    std::wstring m_path;
    bool m_northFirst = false;
    std::wstring m_sourceFolder;
    ConversionLog& m_log;
    fdo::Database* m_db = nullptr;
    bool m_inTransaction = false;
    std::map<std::wstring, int64_t> m_counts;
    std::set<std::wstring> m_names;    // model and surface names in use
    std::set<std::wstring> m_textures; // textures handled (written or refused)
    std::map<std::wstring, std::map<std::wstring, std::wstring>>
        m_attributeColumns; // table -> name -> column
    std::map<std::wstring, int> m_attributeCount;
};

} // namespace fme
