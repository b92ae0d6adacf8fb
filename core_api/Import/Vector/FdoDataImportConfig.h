#pragma once
// The import configuration of one feature class of an FDO source: provider name, connection
// string and configuration text open the source, a feature class names the source table, an
// optional filter selects rows, and property mappings say how each attribute of the target
// class is computed from the source row. Type name "Vector", kind GUID "KVO_FDO_CFG", resource
// sub-folder "Vector Data". Registered as a kind when the library loads.
//
// A source that cannot be opened gives a null srcDb, an empty srcTable and no exception.
// Lifetime and threading as DataImportConfig.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImportConfig.h"

#include "FdoBridge/DbHandle.h"
#include "FdoBridge/TableDef.h"
#include "YMR_Core/Units.h"

#include <array>
#include <map>
#include <string>

namespace kvo::api {

struct YMR_COREAPI_EXPORT FdoDataImportConfig : public DataImportConfig
{
    // How one target attribute is computed: an expression over the source row and the unit
    // of its value (Unknown: no unit, no conversion).
    struct YMR_COREAPI_EXPORT SrcExpr
    {
        SrcExpr(const std::wstring& expression_ = std::wstring(), kvo::Unit uom_ = kvo::Unit::Unknown)
            : expression(expression_), uom(uom_)
        {
        }
        // "expression" and, when the unit has an abbreviation, "uom".
        void encode(kvo::Dom& member) const;
        // False when "expression" is not a string; a missing or empty "uom" gives no unit.
        bool decode(const kvo::Dom& member);
        // The older text form "expression;unit number" (split at the last semicolon; the unit
        // is clamped to 0..12, a tail that is no number gives 12). Without a semicolon the
        // whole text is the expression and the unit stays.
        void decode(const std::wstring& text);
        // The expression becomes the single identifier attribute.
        void setAttribute(const wchar_t* attribute);

        std::wstring expression;
        kvo::Unit uom;
    };

    static const wchar_t* const PROVIDER_GUID;

    explicit FdoDataImportConfig(const CoreCityModel* model);
    FdoDataImportConfig(const FdoDataImportConfig&) = default;
    FdoDataImportConfig& operator=(const FdoDataImportConfig&) = default;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "Vector"; }
    int getGeoLocationCapabilities() const override { return 383; }
    // The base's rule plus a feature class and a provider name.
    bool isComplete() const override;
    // The source class has at least one column.
    bool sourceAvailable() const override;
    // WKT of the source class's geometry column; null when it has none.
    const wchar_t* detectCoordSysWktInSource() const override;
    // The connection string names a file ("File=" or "DefaultFileLocation=").
    bool isFileBased() const override;
    // The file of the connection string (quoted or not); nothing when not file based.
    void getSourceFiles(kvo::IEnumerate<const wchar_t*>& out) const override;
    // Puts the first file in place of the old one, keeping the other settings; for "OSGeo.SHP"
    // the feature class becomes the file's class (unchanged when the file does not open).
    void setSourceFiles(kvo::IEnumeration<const wchar_t*>& files) override;
    // Takes the new credentials only when they open the source.
    bool setConnectionCredentials(const std::wstring& user, const std::wstring& password) override;

    // A pooled connection to the source; null when it cannot be opened.
    virtual fdo::DbHandle srcDb() const;
    // The target class is the terrain-surface class (exact spelling).
    virtual bool isContourData() const;

    // The source feature class's definition, cached for the four texts it was fetched for;
    // never null, empty (no columns) when the source or class cannot be found.
    const fdo::TableDef* srcTable() const;
    // The mapping script: propertyMappingJavaScript when set (result false), else a script
    // made from propertyMappings (result true).
    bool getScript(std::wstring& script) const;

    // The class of a schema named by a feature class name: "schema:class" or a bare class
    // name; -1 when there is none.
    static int FindClass(const fdo::DatabaseDef& schema, const std::wstring& featureClassName);
    // "schema:class" of a class ("Default" for a class without schema name).
    static std::wstring QualifiedName(const fdo::TableDef& table);

protected:
    // Tables of the model whose class type is above 200 or is the terrain surface.
    void potentialTargetClassesImpl(kvo::IEnumerate<const wchar_t*>& out) const override;
    // A contour importer for the terrain-surface class, else a feature importer.
    std::shared_ptr<DataImporter> createImporter() const override;
    bool decode(const kvo::Dom& config) override;
    bool decode(const kvo::PropertyBag& bag) override;
    void encode(kvo::Dom& config) const override;
    std::wstring subFolderName() const override { return L"Vector Data"; }

public:
    std::wstring sourceFdoProviderName;
    std::wstring sourceFdoConfigString;
    std::wstring sourceFdoFeatureClassName;
    std::wstring sourceFdoFilterExpression;
    // 0 keep the source heights, 1 drop them, 2 take them from sourceGeometryZFdoExpression.
    int32_t zHandling = 0;
    std::wstring sourceGeometryZFdoExpression;
    bool closedLinesToPolygons = false;
    std::map<std::wstring, SrcExpr> propertyMappings;
    std::wstring propertyMappingJavaScript;
    mutable std::array<std::wstring, 4> srcTableKey;
    mutable fdo::TableDef srcTableDef;
};

} // namespace kvo::api
