#pragma once
// The providers that reach vector data through FDO connections. Each offers every feature
// class of the source that has a geometry (and, but for WFS, at least one feature) as one
// FdoDataImportConfig: the generic provider for any connection the user writes, the server
// provider for one named FDO provider, the file provider for one file-based FDO provider
// (it turns a file path into a connection string).
//
// A source that does not open, or has no classes, gives no configuration and no message.
// Names are not owned: they must live as long as the provider (string constants or texts the
// creator keeps). Owned through shared pointers made for the concrete class. GUI thread only.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/IDataProvider.h"

#include <string>
#include <vector>

namespace kvo::api {

class YMR_COREAPI_EXPORT GenericFdoDataProvider : public IDataProvider
{
public:
    int getType() const override { return FdoConnection; }
    const wchar_t* getName() const override { return L"Generic FDO Connection"; }
    const wchar_t* getGroup() const override { return L"Vector"; }
    // Connects with the given provider name and configuration text (either may be null) and
    // hands one configuration per feature class to configs, in schema order; a false answer
    // drops the rest.
    virtual void connect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* connectionString,
                         const wchar_t* providerName, const wchar_t* configString) const;

    // The friendly name of a provider name: the text after its last "." (when something
    // follows it), else the whole name; null for null.
    static const wchar_t* FriendlyNameOf(const wchar_t* providerName);

protected:
    // connect, and one note for the user (when notes is given) per layer that gives no
    // configuration (and why) or whose coordinate system is missing or unusable.
    void connectNoting(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* connectionString,
                       const wchar_t* providerName, const wchar_t* configString,
                       std::vector<std::wstring>* notes) const;
};

class YMR_COREAPI_EXPORT FdoServerDataProvider : public GenericFdoDataProvider
{
public:
    explicit FdoServerDataProvider(const wchar_t* providerName_) : providerName(providerName_) {}
    const wchar_t* getName() const override { return providerName; }
    const wchar_t* getFriendlyName() const override { return FriendlyNameOf(providerName); }
    using GenericFdoDataProvider::connect;
    // The generic connect with this provider's name; logs no usage.
    virtual void connect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* connectionString,
                         const wchar_t* configString) const;

    const wchar_t* providerName;
};

class YMR_COREAPI_EXPORT FdoFileDataProvider : public GenericFdoDataProvider
{
public:
    // friendlyName null: the one derived from the provider name; an empty one is kept.
    explicit FdoFileDataProvider(const wchar_t* providerName_, const wchar_t* friendlyName_ = nullptr)
        : providerName(providerName_), friendlyName(friendlyName_)
    {
    }
    int getType() const override { return FdoFile; }
    const wchar_t* getName() const override { return providerName; }
    const wchar_t* getFriendlyName() const override
    {
        return friendlyName ? friendlyName : FriendlyNameOf(providerName);
    }
    // Connects to the file and reports it to the usage logger, whatever came of it. A file
    // that does not open (with the reason), or gives no configuration (with what each layer
    // lacks), gets one message saying so; otherwise each layer that was passed over or has no
    // usable coordinate system gets one.
    void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                     MessageEnumerator& messages) const override;
    void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const override;
    // "OSGeo.SQLite": an SQLite file with a store's own class table (a file GDAL or SpatiaLite
    // wrote is the OGR provider's); the OGR provider: a file a GDAL vector driver identifies;
    // the others cannot tell.
    bool recognizes(const wchar_t* file) const override;
    virtual void addExtension(const wchar_t* extension);

    const wchar_t* providerName;
    const wchar_t* friendlyName;
    std::vector<std::wstring> extensions;
};

} // namespace kvo::api
