#pragma once
// The certificate of the test service (the local stand-in of the collaboration service), as PEM
// text with line feeds: self-signed, CN and SAN "localhost" and "127.0.0.1". Requests trust it
// only in testing mode (NetworkSettings); nothing trusts it otherwise.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

YMR_SERVICE_EXPORT const QString& TestCertificatePem();

} // namespace kvo
