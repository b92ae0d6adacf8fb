/*
 * Keeps a token pair and its identity behind one mutex, replaced together by Set and handed out as
 * copies.
 */
#include "service_plugin/Common/UnitTestAuthentication.h"

#include <QMutexLocker>

namespace kvo {

UnitTestAuthentication::UnitTestAuthentication() = default;

UnitTestAuthentication::UnitTestAuthentication(const TokenPair& tokens, const HelixidInfo& identity)
    : m_tokens(tokens), m_identity(identity)
{
}

void UnitTestAuthentication::Set(const TokenPair& tokens, const HelixidInfo& identity)
{
    QMutexLocker lock(&m_mutex);
    m_tokens = tokens;
    m_identity = identity;
}

void UnitTestAuthentication::Clear()
{
    // Set takes the lock; taking it here too would deadlock, as the mutex is not recursive.
    Set(TokenPair(), HelixidInfo());
}

UnitTestAuthentication::~UnitTestAuthentication() = default;

UnitTestAuthentication::TokenPair UnitTestAuthentication::GetTokenPair() const
{
    // Held until the returned copy is made.
    QMutexLocker lock(&m_mutex);
    return m_tokens;
}

HelixidInfo UnitTestAuthentication::GetHelixidInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_identity;
}

} // namespace kvo
