#pragma once
// One test identity of the built-in service test suite: the access-token pair (token, secret)
// and the identity of a user signed in for a role. The login manager clears it before each
// sign-in and sets both halves together after a successful one, so a failed sign-in never leaves
// an earlier identity in place, and hands it out while the identity is active. Read from worker
// threads while a test runs: every access takes the identity's lock, and Set and Clear change
// both halves under one lock.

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
    using TokenPair = std::pair<QByteArray, QByteArray>;

    // Empty token pair and identity.
    UnitTestAuthentication();
    UnitTestAuthentication(const TokenPair& tokens, const HelixidInfo& identity);
    ~UnitTestAuthentication() override;

    // Replaces the token pair and the identity at once.
    void Set(const TokenPair& tokens, const HelixidInfo& identity);
    // Empty token pair and identity again.
    void Clear();

    TokenPair GetTokenPair() const;
    HelixidInfo GetHelixidInfo() const;

private:
    mutable QMutex m_mutex;
    TokenPair m_tokens;
    HelixidInfo m_identity;
};

} // namespace kvo
