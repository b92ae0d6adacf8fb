/*
 * Holds a user's preference record and converts it to and from JSON. Reading goes from FromJson,
 * which parses the text, to FromDict, which fills the base part, the version, the message and both
 * group records; ToJson writes the latter four back. GetEffectiveGroup and IsUsingLastUsedGroup
 * share one test of whether the default group can be used, so they agree on when it is passed
 * over.
 */
#include "service_plugin/Common/UserPreferenceInfo.h"

#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/JsonText.h"
#include "service_plugin/Utils/LogSources.h"

#include <QCoreApplication>
#include <QUrl>

namespace kvo {

// Serves both as the constructor's default version and as the version FromDict assumes for data
// that names none.
const QString UserPreferenceInfo::CurrentVersion = QStringLiteral("2.0.0");

namespace {

// Group ids count from 1 here, so a valid record with an account but GroupId 0 names an account
// without a group and is refused.
bool isUsableGroup(const AccessInfo& access)
{
    return access.IsValid() && !access.GetAccountId().isEmpty() && access.GetGroupId() >= 1;
}

} // namespace

UserPreferenceInfo::UserPreferenceInfo(const AccessInfo& defaultGroup, const AccessInfo& lastUsedGroup,
                                       const QString& version, const QString& personalizedInvitationMessage,
                                       const QDateTime& creationDate, const QDateTime& modificationDate,
                                       const QString& modificationUser)
    : ResourceInfo(creationDate, modificationDate, modificationUser), m_version(version),
      m_personalizedInvitationMessage(personalizedInvitationMessage), m_defaultGroup(defaultGroup),
      m_lastUsedGroup(lastUsedGroup)
{
}

UserPreferenceInfo::UserPreferenceInfo(const UserPreferenceInfo& other) = default;
UserPreferenceInfo& UserPreferenceInfo::operator=(const UserPreferenceInfo& other) = default;
UserPreferenceInfo::~UserPreferenceInfo() = default;

bool UserPreferenceInfo::operator==(const UserPreferenceInfo& other) const
{
    return m_version == other.m_version &&
           m_personalizedInvitationMessage == other.m_personalizedInvitationMessage &&
           m_defaultGroup == other.m_defaultGroup && m_lastUsedGroup == other.m_lastUsedGroup;
}

AccessInfo UserPreferenceInfo::GetEffectiveGroup() const
{
    if (isUsableGroup(m_defaultGroup)) {
        return m_defaultGroup;
    }
    // A looser test than for the default group: a valid record with GroupId 0 is returned here, so
    // callers can get an account without a group.
    if (m_lastUsedGroup.IsValid()) {
        return m_lastUsedGroup;
    }
    return ServiceHooks::GetCurrentAccess();
}

// Looks at the default group alone. It is also true when the last used record is invalid and
// GetEffectiveGroup goes on to the current access.
bool UserPreferenceInfo::IsUsingLastUsedGroup() const
{
    return !isUsableGroup(m_defaultGroup);
}

void UserPreferenceInfo::FromDict(const QMap<QString, QVariant>& dict)
{
    ResourceInfo::FromDict(dict);
    const auto version = dict.constFind(QStringLiteral("Version"));
    // Only a missing key gives CurrentVersion; a key that is present with an empty value leaves
    // the version empty.
    m_version = version == dict.constEnd() ? CurrentVersion : version->toString();
    m_personalizedInvitationMessage =
        ServiceUtil::FromPercentEncoding(dict.value(QStringLiteral("PersonalizedInvitationMessage")));
    // A missing key gives an invalid QVariant, whose toMap is an empty map, so the group's own
    // FromDict still runs.
    m_defaultGroup.FromDict(dict.value(QStringLiteral("DefaultGroup")).toMap());
    m_lastUsedGroup.FromDict(dict.value(QStringLiteral("LastUsedGroup")).toMap());
}

void UserPreferenceInfo::FromJson(const QString& text)
{
    bool ok = true;
    const QVariant result = JsonReader::Parse(text, ok);
    if (!ok) {
        throw ServiceException(logsrc::UserPreferenceInfo, __LINE__, SEC_JSON_PARSE,
                               QCoreApplication::translate("kvo::UserPreferenceInfo",
                                                           "Failed to parse user preference information.")
                                   .toStdWString());
    }
    // Reached only after a successful parse. A result that does not convert to a map arrives as an
    // empty one, and FromDict then treats every key as missing.
    FromDict(result.toMap());
}

QString UserPreferenceInfo::ToJson() const
{
    // Every character but the unreserved ones is percent-encoded (UTF-8), so any text comes back
    // unchanged through the reader's percent decoding.
    const QString message = QString::fromLatin1(QUrl::toPercentEncoding(m_personalizedInvitationMessage));
    // The groups go in as raw members because their ToJson text is inserted as it is, while
    // version and message are text members. A message "Hello you" is written as "Hello%20you". The
    // base's dates and user are not written.
    return QLatin1Char('{') + JsonText::TextMember(QStringLiteral("Version"), m_version) + QLatin1Char(',') +
           JsonText::TextMember(QStringLiteral("PersonalizedInvitationMessage"), message) + QLatin1Char(',') +
           JsonText::RawMember(QStringLiteral("DefaultGroup"), m_defaultGroup.ToJson()) + QLatin1Char(',') +
           JsonText::RawMember(QStringLiteral("LastUsedGroup"), m_lastUsedGroup.ToJson()) + QLatin1Char('}');
}

} // namespace kvo
