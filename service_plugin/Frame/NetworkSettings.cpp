/*
 * Holds the transfer timeout, the testing mode and the TLS configuration that follows from it,
 * either read from QSettings or set directly. One process-wide instance is shared by value:
 * Current copies it out and SetCurrent replaces it, both under one mutex, so a caller's copy
 * doesn't follow later changes.
 */
#include "service_plugin/Frame/NetworkSettings.h"

#include "service_plugin/Frame/TestCertificate.h"

#include <QSettings>
#include <QSslCertificate>

#include <mutex>

namespace kvo {

namespace {

// Created on first use, as is the instance in current(), so neither depends on the order in which
// static objects are initialised.
std::mutex& currentMutex()
{
    static std::mutex mutex;
    return mutex;
}

NetworkSettings& current()
{
    static NetworkSettings settings;
    return settings;
}

} // namespace

const char* const NetworkSettings::TransferTimeoutKey = "ServiceTransferTimeout";
const char* const NetworkSettings::TestingModeKey = "ShowTestingMenu";

NetworkSettings::NetworkSettings() : m_sslConfiguration(QSslConfiguration::defaultConfiguration()) {}

void NetworkSettings::SetTransferTimeout(int milliseconds)
{
    // Zero and negative values select the default, and so does stored text that is no number,
    // because toInt turns it into 0.
    m_transferTimeout = milliseconds >= 1 ? milliseconds : DefaultTransferTimeout;
}

void NetworkSettings::SetTestingMode(bool on)
{
    m_testingMode = on;
    // Starts from the default configuration each time, so switching off drops the test certificate
    // and switching on twice doesn't add it twice.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (on) {
        auto authorities = configuration.caCertificates();
        authorities += QSslCertificate::fromData(TestCertificatePem().toLatin1(), QSsl::Pem);
        configuration.setCaCertificates(authorities);
    }
    m_sslConfiguration = configuration;
}

QSslConfiguration NetworkSettings::GetSslConfiguration() const
{
    return m_sslConfiguration;
}

QList<QSslError> NetworkSettings::TestCertificateErrors()
{
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(TestCertificatePem().toLatin1(), QSsl::Pem);
    // first() requires a non-empty list, and the list is empty when the PEM text yields no
    // certificate.
    if (certificates.isEmpty()) {
        return {};
    }
    const QSslCertificate& test = certificates.first();
    return {QSslError(QSslError::SelfSignedCertificate, test), QSslError(QSslError::HostNameMismatch, test),
            QSslError(QSslError::CertificateExpired, test)};
}

NetworkSettings NetworkSettings::FromSettings(const QSettings& settings)
{
    NetworkSettings result;
    result.SetTransferTimeout(
        settings.value(QLatin1String(TransferTimeoutKey), DefaultTransferTimeout).toInt());
    result.SetTestingMode(settings.value(QLatin1String(TestingModeKey), false).toBool());
    return result;
}

NetworkSettings NetworkSettings::Current()
{
    std::lock_guard<std::mutex> lock(currentMutex());
    return current();
}

void NetworkSettings::SetCurrent(const NetworkSettings& settings)
{
    std::lock_guard<std::mutex> lock(currentMutex());
    current() = settings;
}

} // namespace kvo
