#pragma once
// What a client program tells the sign-on layer about itself: its consumer key and secret (each
// encrypted with the shared key, KeyStore, and written in Base64, so they never travel in the
// clear), the server number, where the sign-on service answers and how TLS is checked there.

#include <QSslConfiguration>
#include <QString>

#include <string>

namespace Quorvane::WebServices {

class WebServicesConfiguration
{
public:
    WebServicesConfiguration();
    ~WebServicesConfiguration();

    void SetConsumerKey(const std::wstring& encryptedKey) { m_consumerKey = encryptedKey; }
    void SetConsumerSecret(const std::wstring& encryptedSecret) { m_consumerSecret = encryptedSecret; }
    // ProductionServer or StagingServer.
    void SetServer(int server) { m_server = server; }
    // "name[:port]" of the service whose "/sso/token" signs users in.
    void SetServiceHost(const std::wstring& host) { m_serviceHost = host; }
    // The TLS configuration of the calls to the service (its trusted authorities).
    void SetSslConfiguration(const QSslConfiguration& ssl) { m_ssl = ssl; }
    // Milliseconds a call to the service may take; 30000 by default.
    void SetTimeout(int milliseconds) { m_timeout = milliseconds; }

    const std::wstring& GetConsumerKey() const { return m_consumerKey; }
    const std::wstring& GetConsumerSecret() const { return m_consumerSecret; }
    int GetServer() const { return m_server; }
    const std::wstring& GetServiceHost() const { return m_serviceHost; }
    const QSslConfiguration& GetSslConfiguration() const { return m_ssl; }
    int GetTimeout() const { return m_timeout; }

private:
    std::wstring m_consumerKey;
    std::wstring m_consumerSecret;
    int m_server = 0;
    std::wstring m_serviceHost;
    QSslConfiguration m_ssl;
    int m_timeout = 30000;
};

} // namespace Quorvane::WebServices
