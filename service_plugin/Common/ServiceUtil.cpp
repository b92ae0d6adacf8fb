/*
 * Gathers the helpers that the records and managers share: date texts, folder sizes and file
 * times, display texts, and the mapping of group roles to translated names. The helpers work on
 * their arguments alone, except for the role map, which is filled on first use under a mutex and
 * then serves both directions of the role translation. Failing input is reported through return
 * values such as an invalid date, 0, false or a fallback role.
 */
#include "service_plugin/Common/ServiceUtil.h"

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QQueue>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

namespace kvo {

// Starts empty and is filled by GetAvailableGroupUserRoles, because translators are not yet
// installed when static objects are built.
QMap<QString, QString> ServiceUtil::sm_availableUserRoles;

namespace {

// Looks the text up in the "kvo::ServiceUtil" context and returns the source text when there is no
// translation.
QString utilText(const char* text)
{
    return QCoreApplication::translate("kvo::ServiceUtil", text);
}

QMutex s_rolesMutex;

} // namespace

// Reads "yyyy-MM-dd", the separator, "HH:mm:ss" and an optional "+hhmm" or " -hhmm" offset, and
// returns local time. Without an offset the clock time counts as UTC. Any other shape gives an
// invalid date.
QDateTime ServiceUtil::Iso8061ToQDateTime(const std::wstring& text, const QString& separator)
{
    if (text.empty()) {
        return QDateTime();
    }
    const QString value = QString::fromStdWString(text);
    QStringList parts(value);
    bool positive = false;
    if (value.contains(QLatin1Char('+'))) {
        parts = value.split(QLatin1Char('+'), Qt::KeepEmptyParts);
        positive = true;
    } else if (value.contains(QLatin1Char('-'))) {
        // The date has hyphens of its own, so the split needs the space before the sign:
        // "2015-03-01 10:00:00 -0500" gives the date and time, and "0500".
        parts = value.split(QStringLiteral(" -"), Qt::KeepEmptyParts);
    }
    // Date and time are read apart and joined as UTC, so a clock time that local time skips
    // (a daylight-saving gap) still reads as written.
    const QString first = parts.first().trimmed();
    // Fixed widths, 10 for the date and 8 for the time, make 19 characters with a one-character
    // separator. The exact length also rejects fractions of a second and a trailing "Z".
    if (first.size() != 10 + separator.size() + 8 || first.mid(10, separator.size()) != separator) {
        return QDateTime();
    }
    const QDate date = QDate::fromString(first.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(first.mid(10 + separator.size()), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) {
        return QDateTime();
    }
    QDateTime result(date, time, Qt::UTC);
    if (parts.size() > 1) {
        const QTime offset = QTime::fromString(parts.at(1), QStringLiteral("hhmm"));
        // An offset that does not read as four digits is ignored, and the time stays as UTC.
        if (offset.isValid()) {
            const int seconds = offset.hour() * 3600 + offset.minute() * 60;
            // The written time is UTC plus the offset, so the sign is reversed: 10:00 +0200 is
            // 08:00 UTC, and 10:00 -0500 is 15:00 UTC.
            result = result.addSecs(positive ? -seconds : seconds);
        }
    }
    return result.toLocalTime();
}

QString ServiceUtil::QDateTimeToIso8061(const QDateTime& value, const QString& separator)
{
    if (!value.isValid()) {
        return QString();
    }
    // Writes the value's own clock time without converting it or naming its zone, so a caller that
    // needs UTC text must pass a UTC value.
    return value.date().toString(QStringLiteral("yyyy-MM-dd")) + separator +
           value.time().toString(QStringLiteral("HH:mm:ss"));
}

QString ServiceUtil::FromPercentEncoding(const QVariant& value)
{
    return FromPercentEncoding(value.toString());
}

QString ServiceUtil::FromPercentEncoding(const QString& text)
{
    // The decoded bytes are read as UTF-8, so "%C3%A9" gives one accented letter. A "+" stays a
    // plus sign and does not become a space.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

void ServiceUtil::GetModelSizeInfo(const QString& modelFolder, qint64& repositorySize, qint64& rasterSize)
{
    repositorySize = GetFolderSize(modelFolder + QStringLiteral("/.git/"));
    rasterSize = GetFolderSize(modelFolder + GetRasterDataRelativePath());
}

QString ServiceUtil::GetRasterDataRelativePath()
{
    return QStringLiteral("Resources/TerrainTextures/");
}

qint64 ServiceUtil::GetFolderSize(const QString& folder)
{
    // A missing folder counts as 0, so callers cannot tell it from an empty one.
    if (!QFileInfo(folder).isDir()) {
        return 0;
    }
    qint64 size = 0;
    // Folders still to be visited wait in a queue, so deep trees do not deepen the call stack.
    QQueue<QString> pending;
    pending.enqueue(folder);
    while (!pending.isEmpty()) {
        const QDir dir(pending.dequeue());
        // Skipping symbolic links avoids loops and counting a target twice. Hidden entries are not
        // listed because QDir::Hidden is not set, but the starting folder itself is not filtered,
        // so ".git" can be measured.
        const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::Readable |
                                                        QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                pending.enqueue(entry.filePath());
            } else {
                size += entry.size();
            }
        }
    }
    return size;
}

void ServiceUtil::GetAllFiles(const QString& folder, QList<QString>& files)
{
    // Walks all subfolders without following links to folders. Paths are added to what the list
    // already holds, in no guaranteed order.
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
}

QString ServiceUtil::GetUserFriendlySizeText(qint64 bytes, DataDisplayTextType type)
{
    // Automatic units switch at 0.9 of the unit, so 921 bytes already read as 0.90 KB.
    if (type == Auto) {
        // The limits are 0.9 times a power of 1024, rounded down, and are tested from the largest
        // so that the first match is the right unit. For example, 1000000 bytes pass 943718 and
        // read as "0.95 MB".
        if (bytes >= 989560464998LL) {
            type = TeraBytes;
        } else if (bytes >= 966367641LL) {
            type = GigaBytes;
        } else if (bytes >= 943718LL) {
            type = MegaBytes;
        } else if (bytes >= 921LL) {
            type = KiloBytes;
        } else {
            type = Bytes;
        }
    }
    // Divides by 1024 once per power and keeps two decimals, so 1536 bytes at power 1 give "1.50".
    // QString::number writes a decimal point in every locale.
    const auto scaled = [bytes](int power) {
        double value = static_cast<double>(bytes);
        for (int i = 0; i < power; ++i) {
            value /= 1024.0;
        }
        return QString::number(value, 'f', 2);
    };
    switch (type) {
    case Bytes:
        return utilText("%1 bytes").arg(bytes);
    case KiloBytes:
        return utilText("%1 KB").arg(scaled(1));
    case MegaBytes:
        return utilText("%1 MB").arg(scaled(2));
    case GigaBytes:
        return utilText("%1 GB").arg(scaled(3));
    case TeraBytes:
        return utilText("%1 TB").arg(scaled(4));
    default:
        return QString();
    }
}

bool ServiceUtil::SetTimestamp(const QString& path, const QDateTime& time, bool isFolder)
{
    const QDateTime utc = time.toUTC();
    KVO_LOG_DEBUG(logsrc::ServiceUtil, (QStringLiteral("Updating timestamp for ") + path +
                                        QStringLiteral(" to UTC time: ") + utc.toString(Qt::TextDate))
                                           .toStdWString());
    const QFileInfo info(path);
    // A folder is accepted only when the caller says it means one; a missing path fails before the
    // system call.
    if (!info.exists() || (info.isDir() && !isFolder)) {
        return false;
    }
    const qint64 ms = utc.toMSecsSinceEpoch();
    struct timespec times[2];
    // timespec takes whole seconds and the rest in nanoseconds: 1500 ms become 1 s and 500000000
    // ns. The first entry is the access time and the second the modification time, and both get
    // the same value.
    times[0].tv_sec = static_cast<time_t>(ms / 1000);
    times[0].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    times[1] = times[0];
    // AT_FDCWD resolves a relative path against the working directory, and with flags 0 a symbolic
    // link passes the time on to its target.
    return utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

QString ServiceUtil::ReplaceUnicodeCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() > 255) {
            out += QStringLiteral("\\u") + QString::number(ch.unicode(), 16);
        } else {
            out += ch;
        }
    }
    return out;
}

QString ServiceUtil::GetGroupModelId(int groupId, int modelId)
{
    return QStringLiteral("%1/%2").arg(groupId).arg(modelId);
}

int ServiceUtil::GetGroupId(const QList<AccountGroupInfo>& groups, const QString& groupName)
{
    for (const AccountGroupInfo& group : groups) {
        // The first match wins when names differ only in case. The 0 returned below means that no
        // group matched.
        if (group.GetGroupName().compare(groupName, Qt::CaseInsensitive) == 0) {
            return group.GetGroupId();
        }
    }
    return 0;
}

QString ServiceUtil::FormatGroupAccountName(const QString& groupName, const QString& accountName)
{
    return groupName + kstr_GROUP_ACCOUNT_JOINER + accountName;
}

const QMap<QString, QString>& ServiceUtil::GetAvailableGroupUserRoles()
{
    // The lock covers the check and the filling, so two threads cannot insert at once. The
    // reference is used after the lock is gone, which relies on the map not changing once filled.
    // Its texts keep the language of the first call.
    QMutexLocker lock(&s_rolesMutex);
    if (sm_availableUserRoles.isEmpty()) {
        sm_availableUserRoles.insert(kstr_ROLE_PUBLISHER, utilText("Publisher"));
        sm_availableUserRoles.insert(kstr_ROLE_AUTHOR, utilText("Author"));
        sm_availableUserRoles.insert(kstr_ROLE_READER, utilText("Reader"));
    }
    return sm_availableUserRoles;
}

QString ServiceUtil::FromTranslatedGroupUserRole(const QString& translatedRole)
{
    // The administrator role is not in the map of available roles, so it is compared on its own
    // first.
    if (translatedRole == utilText("Admin")) {
        return kstr_ROLE_ADMIN;
    }
    const QMap<QString, QString>& roles = GetAvailableGroupUserRoles();
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it) {
        if (it.value() == translatedRole) {
            return it.key();
        }
    }
    // Text that matches no role falls back to Reader, as does an unknown role in the opposite
    // direction.
    return kstr_ROLE_READER;
}

QString ServiceUtil::ToTranslatedGroupUserRole(const QString& role)
{
    if (role == kstr_ROLE_ADMIN) {
        return utilText("Admin");
    }
    const QMap<QString, QString>& roles = GetAvailableGroupUserRoles();
    const auto found = roles.constFind(role);
    // Tests the iterator before reading it, since an unknown or empty role has no entry.
    return found != roles.constEnd() ? found.value() : utilText("Reader");
}

} // namespace kvo
