#pragma once
// How the plug-in's requests reach the service: the transfer timeout, whether the test
// certificate is trusted (testing mode), and the SSL errors that every request may ignore.
//
// One process-wide value. The service singleton sets it from the host settings when it is built
// (FromSettings, then SetCurrent); until then the defaults hold: a two-minute transfer timeout,
// nothing extra trusted, nothing ignored. Current may be called from any thread.
//
// The timeout counts from the last byte moved, not from the start: a large upload that keeps
// moving is never cut, a dead connection ends after the timeout with the network layer's
// "operation canceled" error.

#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>

class QSettings;

namespace kvo {

class YMR_SERVICE_EXPORT NetworkSettings
{
public:
    static constexpr int DefaultTransferTimeout = 120000;
    // The settings keys read by FromSettings.
    static const char* const TransferTimeoutKey;
    static const char* const TestingModeKey;

    NetworkSettings();

    // Milliseconds; values below 1 give the default.
    int GetTransferTimeout() const { return m_transferTimeout; }
    void SetTransferTimeout(int milliseconds);
    // In testing mode requests trust the test certificate (TestCertificatePem) besides the
    // system's certificate authorities.
    bool IsTestingMode() const { return m_testingMode; }
    void SetTestingMode(bool on);
    // Errors told to the network layer to ignore for every reply. A QSslError matches only with
    // the same error and the same certificate, so an entry bound to a certificate pins it.
    const QList<QSslError>& GetIgnorableSslErrors() const { return m_ignorableSslErrors; }
    void SetIgnorableSslErrors(const QList<QSslError>& errors) { m_ignorableSslErrors = errors; }

    // The TLS configuration of every request.
    QSslConfiguration GetSslConfiguration() const;

    // The errors a reply of the test service may show and testing mode ignores: self-signed,
    // host-name mismatch and expired, each bound to the test certificate, so no other peer's
    // certificate passes with them.
    static QList<QSslError> TestCertificateErrors();

    // "ServiceTransferTimeout" (milliseconds, default 120000) and "ShowTestingMenu" (default
    // false) of the host settings; no ignorable errors.
    static NetworkSettings FromSettings(const QSettings& settings);

    static NetworkSettings Current();
    static void SetCurrent(const NetworkSettings& settings);

private:
    int m_transferTimeout = DefaultTransferTimeout;
    bool m_testingMode = false;
    QList<QSslError> m_ignorableSslErrors;
    QSslConfiguration m_sslConfiguration;
};

} // namespace kvo
