#pragma once
// What the plug-in hands to git child processes (GitEnvironment) when it loads: the askpass
// program by absolute path, the host's folder on the search path, the system's HTTPS proxy, and,
// in testing mode, a certificate file of the plug-in's own that adds the test service's
// certificate to the system's authorities. Nothing here changes the host process's environment or
// any shared file.
//
// The object removes what it set (and its certificate file) when destroyed. GUI thread.

#include "service_plugin/ServicePluginExport.h"

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QTemporaryDir;
class QTemporaryFile;

namespace kvo {

class YMR_SERVICE_EXPORT GitProcessSetup
{
public:
    static const char* const AskPassProgram;

    GitProcessSetup();
    ~GitProcessSetup();
    GitProcessSetup(const GitProcessSetup&) = delete;
    GitProcessSetup& operator=(const GitProcessSetup&) = delete;

    // "http://user:password@host:port" of the first proxy that is not NoProxy; "" when none.
    static QString ProxyUrl(const QList<QNetworkProxy>& proxies);
    // Switches Qt to the system's proxies and gives git the one for probe as https_proxy, unless
    // the host's environment names one already.
    void UseSystemProxy(const QUrl& probe);
    // Gives git the proxy URL (as UseSystemProxy does with the one it found).
    void SetProxy(const QString& proxyUrl);
    // GIT_HTTP_LOW_SPEED_LIMIT and _TIME: git's transfers give up, as the plug-in's own requests
    // do, once less than a byte a second has moved for the transfer timeout (whole seconds, at
    // least one), so a service that stops sending mid-answer fails the flow instead of holding it
    // (and the closing of its model) for good. A limit the host's environment sets stays; one it
    // sets alone is completed (git applies neither without the other).
    void SetStallTimeout(int milliseconds);
    // GIT_ASKPASS: the askpass program in folder; PATH: the host's PATH with folder appended (only
    // when the host has a PATH).
    void SetProgramFolder(const QString& folder);
    // GIT_SSL_CAINFO: a private file with the test certificate; GIT_SSL_CAPATH: the system's
    // folder of authorities (OpenSSL's, or SSL_CERT_DIR), read by name as a peer needs one. Where
    // that folder has no lookup names, or SSL_CERT_DIR names several, the file holds the system's
    // authorities too (and those a lookup finds in each named folder) and GIT_SSL_CAPATH is an
    // empty private folder. False (logged) when either cannot be made.
    bool TrustTestCertificate();
    // The certificate file; "" before TrustTestCertificate.
    QString CaFile() const;

    // The system's folder of authorities as OpenSSL finds it, when it is one folder that holds
    // the hashed names a lookup by subject needs; "" otherwise.
    static QString hashedAuthorityFolder();

private:
    void set(const QString& name, const QString& value);

    QStringList m_names;
    std::unique_ptr<QTemporaryFile> m_caFile;
    std::unique_ptr<QTemporaryDir> m_caFolder;
};

} // namespace kvo
