#pragma once
// The caller's confirmation of the imports it runs now. While an object of this class lives on
// the calling thread, those imports may use the network (fdo::NetworkConsent) and may run a
// mapping script that came from another model's document (DataImportConfig's
// mappingScriptUntrusted); scripts still run only in their sandboxed engine. Only a caller
// grants it, after asking the user (CoreCityModel::importFromJson does for its callback's yes);
// nothing read from a document or a connection string can.
//
// Scopes nest. One thread only.

#include "core_api/CoreApiExport.h"

#include "FdoBridge/NetworkConsent.h"

namespace kvo::api {

class YMR_COREAPI_EXPORT ImportConsent
{
public:
    ImportConsent();
    ~ImportConsent();
    ImportConsent(const ImportConsent&) = delete;
    ImportConsent& operator=(const ImportConsent&) = delete;

    // True while a consent lives on the calling thread.
    static bool Granted();

private:
    fdo::NetworkConsent m_network;
};

} // namespace kvo::api
