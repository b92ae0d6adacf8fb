#include "service_plugin/Frame/NetworkSettings.h"
#include "service_plugin/Frame/TestCertificate.h"

#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kvo::NetworkSettings;

bool trustsTestCertificate(const NetworkSettings& settings)
{
    const QSslCertificate test = QSslCertificate::fromData(kvo::TestCertificatePem().toLatin1()).value(0);
    return !test.isNull() && settings.GetSslConfiguration().caCertificates().contains(test);
}

TEST(NetworkSettings, ReadsTheHostSettings)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QVariant timeout;
        QVariant testing;
        int expectedTimeout;
        bool expectedTesting;
    } cases[] = {
        {"nothing set", QVariant(), QVariant(), 120000, false},
        {"both set", 45000, true, 45000, true},
        {"zero timeout", 0, false, 120000, false},
        {"text values", QStringLiteral("7000"), QStringLiteral("true"), 7000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings settings(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ini")),
                           QSettings::IniFormat);
        if (c.timeout.isValid()) {
            settings.setValue(QStringLiteral("ServiceTransferTimeout"), c.timeout);
        }
        if (c.testing.isValid()) {
            settings.setValue(QStringLiteral("ShowTestingMenu"), c.testing);
        }
        const NetworkSettings read = NetworkSettings::FromSettings(settings);
        EXPECT_EQ(read.GetTransferTimeout(), c.expectedTimeout);
        EXPECT_EQ(read.IsTestingMode(), c.expectedTesting);
        EXPECT_EQ(trustsTestCertificate(read), c.expectedTesting);
        EXPECT_TRUE(read.GetIgnorableSslErrors().isEmpty());
    }
    EXPECT_FALSE(trustsTestCertificate(NetworkSettings::Current()));
}

TEST(NetworkSettings, TestCertificateIsTheLocalServicesOne)
{
    QFile file(QStringLiteral(YMR_SOURCE_DIR "/nimbra_local/certs/localhost.crt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(kvo::TestCertificatePem(), QString::fromLatin1(file.readAll()));
    const QSslCertificate certificate =
        QSslCertificate::fromData(kvo::TestCertificatePem().toLatin1()).value(0);
    EXPECT_FALSE(certificate.isNull());
    EXPECT_TRUE(certificate.expiryDate() > QDateTime::currentDateTimeUtc().addYears(10));
}

} // namespace
