#pragma once
// One test identity of the built-in service test suite: the access-token pair (token, secret)
// and the identity of a user signed in for a role. Empty when made; the login manager fills it
// and hands it out while the identity is active. Read from worker threads while a test runs:
// every access takes the identity's lock.

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <utility>

namespace kvo {

class YMR_SERVICE_EXPORT UnitTestAuthentication : public QObject
{
    Q_OBJECT
public:
    UnitTestAuthentication();
    ~UnitTestAuthentication() override;

    std::pair<QByteArray, QByteArray> GetTokenPair() const;
    void SetTokenPair(const std::pair<QByteArray, QByteArray>& tokens);
    HelixidInfo GetHelixidInfo() const;
    void SetHelixidInfo(const HelixidInfo& identity);

private:
    mutable QMutex m_mutex;
    std::pair<QByteArray, QByteArray> m_tokens;
    HelixidInfo m_identity;
};

} // namespace kvo
