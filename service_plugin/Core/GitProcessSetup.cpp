#include "service_plugin/Core/GitProcessSetup.h"

#include "service_plugin/Frame/TestCertificate.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"
#include "YMR_Git/GitEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <openssl/x509.h>

namespace kvo {

const char* const GitProcessSetup::AskPassProgram = "YMR_Gapcb";

GitProcessSetup::GitProcessSetup() = default;

GitProcessSetup::~GitProcessSetup()
{
    for (const QString& name : m_names) {
        GitEnvironment::Remove(name);
    }
}

void GitProcessSetup::set(const QString& name, const QString& value)
{
    GitEnvironment::Set(name, value);
    if (!m_names.contains(name)) {
        m_names << name;
    }
}

QString GitProcessSetup::ProxyUrl(const QList<QNetworkProxy>& proxies)
{
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy) {
            continue;
        }
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setUserName(proxy.user());
        url.setPassword(proxy.password());
        url.setHost(proxy.hostName());
        url.setPort(proxy.port());
        return url.toString(QUrl::FullyEncoded);
    }
    return QString();
}

void GitProcessSetup::UseSystemProxy(const QUrl& probe)
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    SetProxy(ProxyUrl(QNetworkProxyFactory::systemProxyForQuery(
        QNetworkProxyQuery(probe, QNetworkProxyQuery::UrlRequest))));
}

void GitProcessSetup::SetProxy(const QString& proxyUrl)
{
    if (!proxyUrl.isEmpty() && !qEnvironmentVariableIsSet("https_proxy")) {
        set(QStringLiteral("https_proxy"), proxyUrl);
    }
}

void GitProcessSetup::SetStallTimeout(int milliseconds)
{
    if (milliseconds <= 0) {
        return;
    }
    // git sets no limit unless both are set, so one the host sets alone is completed here.
    if (!qEnvironmentVariableIsSet("GIT_HTTP_LOW_SPEED_LIMIT")) {
        set(QStringLiteral("GIT_HTTP_LOW_SPEED_LIMIT"), QStringLiteral("1"));
    }
    if (!qEnvironmentVariableIsSet("GIT_HTTP_LOW_SPEED_TIME")) {
        set(QStringLiteral("GIT_HTTP_LOW_SPEED_TIME"), QString::number((qint64(milliseconds) + 999) / 1000));
    }
}

void GitProcessSetup::SetProgramFolder(const QString& folder)
{
    set(QStringLiteral("GIT_ASKPASS"), QDir(folder).absoluteFilePath(QLatin1String(AskPassProgram)));
    if (qEnvironmentVariableIsSet("PATH")) {
        set(QStringLiteral("PATH"),
            qEnvironmentVariable("PATH") + QDir::listSeparator() + QDir(folder).absolutePath());
    }
}

namespace {

// The folders of authorities OpenSSL looks in: SSL_CERT_DIR (a list), else its built-in one.
QStringList authorityFolders()
{
    const QByteArray named = qgetenv(X509_get_default_cert_dir_env());
    return QFile::decodeName(named.isEmpty() ? QByteArray(X509_get_default_cert_dir()) : named)
        .split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

// The files of folder a lookup by subject finds ("<hash>.<n>").
QStringList lookupFiles(const QString& folder)
{
    static const QRegularExpression lookupName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    QStringList files;
    QDirIterator entries(folder, QDir::Files | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (lookupName.match(entries.fileName()).hasMatch()) {
            files << entries.filePath();
        }
    }
    return files;
}

} // namespace

bool GitProcessSetup::TrustTestCertificate()
{
    auto file =
        std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("ymr-git-ca-XXXXXX.pem")));
    if (!file->open()) {
        KVO_LOG_ERROR(logsrc::GitProcessSetup,
                      QStringLiteral("The certificate file for git cannot be made: %1")
                          .arg(file->errorString())
                          .toStdWString());
        return false;
    }
    // The system's authorities stay in their folder, looked up by name as a peer needs one; only
    // where the folder has no such names do they all go into the file, which every connection
    // then parses whole (a few hundred certificates, about 0.1 s each time).
    const QString systemFolder = hashedAuthorityFolder();
    QByteArray pem;
    if (systemFolder.isEmpty()) {
        for (const QSslCertificate& authority : QSslConfiguration::systemCaCertificates()) {
            pem += authority.toPem();
        }
        // Several folders named: what a lookup would find in each goes into the file as well.
        const QStringList folders = authorityFolders();
        for (int i = 0; folders.size() > 1 && i < folders.size(); ++i) {
            for (const QString& path : lookupFiles(folders[i])) {
                for (const QSslCertificate& authority : QSslCertificate::fromPath(path, QSsl::Pem)) {
                    pem += authority.toPem();
                }
            }
        }
    }
    pem += TestCertificatePem().toLatin1();
    if (file->write(pem) != pem.size() || !file->flush()) {
        KVO_LOG_ERROR(logsrc::GitProcessSetup,
                      QStringLiteral("The certificate file for git cannot be written: %1")
                          .arg(file->errorString())
                          .toStdWString());
        return false;
    }
    std::unique_ptr<QTemporaryDir> folder;
    if (systemFolder.isEmpty()) {
        // The file holds the system's authorities already: an empty folder keeps curl from
        // reading its own default folder beside it.
        folder =
            std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("ymr-git-capath-XXXXXX")));
        if (!folder->isValid()) {
            KVO_LOG_ERROR(logsrc::GitProcessSetup,
                          QStringLiteral("The certificate folder for git cannot be made: %1")
                              .arg(folder->errorString())
                              .toStdWString());
            return false;
        }
    }
    m_caFile = std::move(file);
    m_caFolder = std::move(folder);
    set(QStringLiteral("GIT_SSL_CAINFO"), m_caFile->fileName());
    set(QStringLiteral("GIT_SSL_CAPATH"), m_caFolder ? m_caFolder->path() : systemFolder);
    return true;
}

QString GitProcessSetup::hashedAuthorityFolder()
{
    // git's libcurl may take the setting as one folder (GnuTLS does): a list of several would
    // name none, and git would trust none of the system's authorities.
    const QStringList folders = authorityFolders();
    return folders.size() == 1 && !lookupFiles(folders.first()).isEmpty() ? folders.first() : QString();
}

QString GitProcessSetup::CaFile() const
{
    return m_caFile ? m_caFile->fileName() : QString();
}

} // namespace kvo
