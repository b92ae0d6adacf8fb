/*
 * Starts a configuration with Qt's default TLS settings, which hold until SetSslConfiguration
 * replaces them.
 */
#include "WebServicesKit/WebServicesConfiguration.h"

namespace Quorvane::WebServices {

WebServicesConfiguration::WebServicesConfiguration() : m_ssl(QSslConfiguration::defaultConfiguration()) {}

WebServicesConfiguration::~WebServicesConfiguration() = default;

} // namespace Quorvane::WebServices
