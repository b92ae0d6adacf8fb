/*
 * Fetches the preference record and keeps it parsed. The path and the body type come from the
 * base; this class supplies the operation's name and method and the parsing.
 */
#include "service_plugin/Operations/Http/UserPreference/OpGetUserPreference.h"

namespace kvo {

const QString OpGetUserPreference::CurrentVersion = QStringLiteral("2.0.0");

OpGetUserPreference::OpGetUserPreference()
    : OpManageUserPreference(QStringLiteral("getuserpreference"), CurrentVersion, POST)
{
}

OpGetUserPreference::~OpGetUserPreference() = default;

void OpGetUserPreference::Reset()
{
    OpManageUserPreference::Reset();
    // A fresh record replaces the old one, so a failed call cannot leave the previous answer in
    // the result.
    m_preference = UserPreferenceInfo();
}

void OpGetUserPreference::Initialize(const AccessInfo& access, bool wait)
{
    OpManageUserPreference::Initialize(access, wait);
}

void OpGetUserPreference::ParseReplyData(QNetworkReply* reply)
{
    OpManageUserPreference::ParseReplyData(reply);
    m_preference.FromJson(GetReplyDataAsString(false));
}

} // namespace kvo
