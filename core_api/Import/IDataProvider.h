#pragma once
// A data provider knows one kind of outside source (a file format, or one FDO provider) and
// turns files or a connection into import configurations for a model. Connecting imports
// nothing and leaves the model database unchanged; every configuration made goes to the
// configuration enumerator, texts for the user to the message enumerator.
//
// Providers are owned through shared pointers made for their concrete class (the destructor
// is not virtual); they hold no state beyond names and extensions. GUI thread only.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/DataImportConfig.h"

#include "FdoBridge/CoordSys.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/SRSCoordSys.h"

#include <memory>
#include <string>
#include <vector>

namespace kvo {
class UXRWaypoint;
} // namespace kvo

namespace kvo::api {

class CoreCityModel;

class YMR_COREAPI_EXPORT IDataProvider
{
public:
    // Kind bits of getType.
    enum Type
    {
        FileFormat = 1,
        FdoConnection = 2,
        FdoFile = 3
    };

    using ConfigEnumerator = kvo::IEnumerate<std::shared_ptr<DataImportConfig>>;
    using MessageEnumerator = kvo::IEnumerate<const wchar_t*>;

    IDataProvider() = default;
    IDataProvider(const IDataProvider&) = default;
    IDataProvider& operator=(const IDataProvider&) = default;

    virtual int getType() const = 0;
    // Names live as long as the program.
    virtual const wchar_t* getName() const = 0;
    virtual const wchar_t* getFriendlyName() const { return getName(); }
    // Null: no group.
    virtual const wchar_t* getGroup() const { return nullptr; }
    // Calls fileConnect for each file in turn under one progress; a cancel stops before the
    // next file.
    virtual void filesConnect(CoreCityModel* model, ConfigEnumerator& configs,
                              const std::vector<std::wstring>& files, MessageEnumerator& messages) const;
    virtual void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                             MessageEnumerator& messages) const
    {
    }
    // Pushes every extension (lower case, with its dot), whatever the enumerator answers.
    virtual void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const {}
    // True when a quick look at the file's content finds this provider's format (the root
    // element of an XML file, the tables of an SQLite file, a GDAL driver that identifies it);
    // a provider that cannot tell answers true. Chooses among the providers of one extension.
    virtual bool recognizes(const wchar_t* /*file*/) const { return true; }

    // The local name of the root element of an XML file ("LandXML", "CityModel"); empty when
    // the file cannot be read or its start is no XML. Reads no DTD and fetches nothing.
    static std::wstring XmlRootName(const std::wstring& file);

    // Reports one connected file (its extension without the dot, its size) to the usage logger.
    static void LogFileConnect(const wchar_t* file, const kvo::UXRWaypoint& waypoint);
    // The code to store as a configuration's source coordinate system when the source's system
    // is the model's or can be carried into it: its code, or its definition (WKT) when it has no
    // code; else empty, with a WARN line. A source without any coordinate system gives empty
    // without a line.
    static std::wstring CheckCS(const kvo::SRSCoordSys* source, const kvo::SRSCoordSys* model);
    static std::wstring CheckCS(const fdo::CoordSys* source, const kvo::SRSCoordSys* model);

protected:
    ~IDataProvider() = default;
};

} // namespace kvo::api
