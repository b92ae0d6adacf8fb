#include "service_plugin/Common/UnitTestAuthentication.h"

#include <QMutexLocker>

namespace kvo {

UnitTestAuthentication::UnitTestAuthentication() = default;

UnitTestAuthentication::~UnitTestAuthentication() = default;

std::pair<QByteArray, QByteArray> UnitTestAuthentication::GetTokenPair() const
{
    QMutexLocker lock(&m_mutex);
    return m_tokens;
}

void UnitTestAuthentication::SetTokenPair(const std::pair<QByteArray, QByteArray>& tokens)
{
    QMutexLocker lock(&m_mutex);
    m_tokens = tokens;
}

HelixidInfo UnitTestAuthentication::GetHelixidInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_identity;
}

void UnitTestAuthentication::SetHelixidInfo(const HelixidInfo& identity)
{
    QMutexLocker lock(&m_mutex);
    m_identity = identity;
}

} // namespace kvo
