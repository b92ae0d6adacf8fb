#pragma once
// Static helpers of the service plug-in: service date texts, percent decoding, folder sizes and
// their display texts, file times, log-safe text, group ids and names, and the assignable group
// roles with their translations. Never instantiated.

#include "service_plugin/ServicePluginExport.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <string>

namespace kvo {

class AccountGroupInfo;

class YMR_SERVICE_EXPORT ServiceUtil
{
public:
    // Unit of a size text; 0 chooses one. Kilobyte and larger are powers of 1024.
    enum DataDisplayTextType
    {
        Auto = 0,
        Bytes = 1,
        KiloBytes = 2,
        MegaBytes = 3,
        GigaBytes = 4,
        TeraBytes = 5
    };

    // Assignable group role to its translated name ("Author", "Publisher", "Reader"); filled on
    // first use of GetAvailableGroupUserRoles.
    static QMap<QString, QString> sm_availableUserRoles;

    // "yyyy-MM-dd<separator>HH:mm:ss" read as UTC, corrected by a trailing " +hhmm" or " -hhmm"
    // offset, returned in local time; a null date-time for anything else.
    static QDateTime Iso8061ToQDateTime(const std::wstring& text, const QString& separator);
    // "yyyy-MM-dd<separator>HH:mm:ss" as the date-time's own clock shows it (local or UTC);
    // "" when invalid.
    static QString QDateTimeToIso8061(const QDateTime& value, const QString& separator);
    // Percent-decodes the text as a URL component; the bytes are read as UTF-8.
    static QString FromPercentEncoding(const QVariant& value);
    static QString FromPercentEncoding(const QString& text);

    // Sizes of the model's repository ("<folder>/.git/") and terrain textures
    // ("<folder>Resources/TerrainTextures/"); modelFolder ends with a path separator.
    static void GetModelSizeInfo(const QString& modelFolder, qint64& repositorySize, qint64& rasterSize);
    static QString GetRasterDataRelativePath();
    // Bytes of the readable, visible files below the folder (0 when missing). Symbolic links
    // are not followed, so a link loop cannot make the walk endless.
    static qint64 GetFolderSize(const QString& folder);
    // Appends the path of every visible regular file below the folder.
    static void GetAllFiles(const QString& folder, QList<QString>& files);
    // "%1 bytes", "%1 KB" ... "%1 TB" (two decimals, a point, no grouping); "" for an unknown type.
    static QString GetUserFriendlySizeText(qint64 bytes, DataDisplayTextType type = Auto);
    // Sets last-access and last-write time of an existing file or folder; false on failure.
    static bool SetTimestamp(const QString& path, const QDateTime& time, bool isFolder);
    // UTF-16 units above 255 as "\u" and lower-case hex, for log lines and result files.
    static QString ReplaceUnicodeCharacters(const QString& text);
    // "<groupId>/<modelId>".
    static QString GetGroupModelId(int groupId, int modelId);
    // GroupId of the first group whose name equals groupName without regard to case; 0 if none.
    static int GetGroupId(const QList<AccountGroupInfo>& groups, const QString& groupName);
    // "<group>@<account>".
    static QString FormatGroupAccountName(const QString& groupName, const QString& accountName);
    static const QMap<QString, QString>& GetAvailableGroupUserRoles();
    // "Admin" for the translation of "Admin"; else the role whose translation equals the text;
    // else "Reader".
    static QString FromTranslatedGroupUserRole(const QString& translatedRole);
    // The translation of "Admin" or of an assignable role; else the translation of "Reader".
    static QString ToTranslatedGroupUserRole(const QString& role);

private:
    ServiceUtil() = delete;
};

} // namespace kvo
