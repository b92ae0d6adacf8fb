/*
 * Covers a set of static helpers that turn dates, sizes, names and roles into text and back, and
 * others that walk and stamp files on disk. The text helpers are driven mostly by tables of inputs
 * with exact results. The disk tests build a small tree in a temporary directory, which is removed
 * when the test ends.
 */
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Common/AccountGroupInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using kvo::ServiceUtil;

// All times fall on one fixed day, so a case needs only hours, minutes and perhaps seconds.
QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime(QDate(2012, 10, 8), QTime(h, m, s), Qt::UTC);
}

TEST(ServiceUtil, ServiceDates)
{
    // Text without an offset is taken as UTC. A positive offset is subtracted, so 12:30 +0200 is
    // 10:30 UTC, and a negative one is added, so 12:30 -0200 is 14:30. The separator must match
    // the text, otherwise the result is null.
    const struct
    {
        const wchar_t* text;
        const char* separator;
        QDateTime expected; // null: a null date-time
    } cases[] = {
        {L"2012-10-08 12:30:00", " ", utc(12, 30)},
        {L"2012-10-08 12:30:00 +0200", " ", utc(10, 30)},
        {L"2012-10-08 12:30:00 -0200", " ", utc(14, 30)},
        {L"2012-10-08 12:30:00 +02:00", " ", utc(12, 30)}, // a colon does not match hhmm
        {L"2012-10-08T12:30:00", "T", utc(12, 30)},
        {L"2012-10-08T12:30:00", " ", QDateTime()},
        {L"", " ", QDateTime()},
        {L"garbage", " ", QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        const QDateTime result = ServiceUtil::Iso8061ToQDateTime(c.text, QString::fromUtf8(c.separator));
        EXPECT_EQ(result.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(result.toUTC(), c.expected);
            // The result names the right instant but is expressed in local time, so a caller that
            // wants UTC has to convert it.
            EXPECT_EQ(result.timeSpec(), Qt::LocalTime);
        }
    }
    EXPECT_EQ(ServiceUtil::QDateTimeToIso8061(utc(12, 30, 5), "T"), QStringLiteral("2012-10-08T12:30:05"));
    EXPECT_EQ(ServiceUtil::QDateTimeToIso8061(utc(12, 30, 5), " "), QStringLiteral("2012-10-08 12:30:05"));
    EXPECT_TRUE(ServiceUtil::QDateTimeToIso8061(QDateTime(), " ").isEmpty());
}

TEST(ServiceUtil, SizeTexts)
{
    using T = ServiceUtil::DataDisplayTextType;
    // Auto moves up a unit at nine tenths of it, cut to whole bytes. For KB that is 0.9 * 1024 =
    // 921.6, hence 921; for MB it is 943718, so 943717 still reads 921.60 KB. Sizes beyond TB stay
    // in TB, and zero and negative values stay in bytes. A named unit is used however small the
    // number gets, and the cast value 6 gives empty text.
    const struct
    {
        qint64 bytes;
        T type;
        const char* text;
    } cases[] = {
        {920, T::Auto, "920 bytes"},
        {921, T::Auto, "0.90 KB"},
        {943717, T::Auto, "921.60 KB"},
        {1048576, T::Auto, "1.00 MB"},
        {0, T::Auto, "0 bytes"},
        {-5, T::Auto, "-5 bytes"},
        {1024, T::MegaBytes, "0.00 MB"},
        {966367641, T::Auto, "0.90 GB"},
        {989560464998LL, T::Auto, "0.90 TB"},
        {1024LL * 1024 * 1024 * 1024 * 5000, T::Auto, "5000.00 TB"},
        {5, T::Bytes, "5 bytes"},
        {1536, T::KiloBytes, "1.50 KB"},
        {1024, static_cast<T>(6), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ServiceUtil::GetUserFriendlySizeText(c.bytes, c.type), QString::fromUtf8(c.text));
    }
}

TEST(ServiceUtil, TextHelpers)
{
    EXPECT_EQ(ServiceUtil::ReplaceUnicodeCharacters(QString::fromUtf8("\xC3\xA9\xC4\x80\xE4\xB8\xAD")),
              QString::fromUtf8("\xC3\xA9") + QStringLiteral("\\u100\\u4e2d"));
    EXPECT_EQ(ServiceUtil::GetGroupModelId(12, 345), QStringLiteral("12/345"));
    EXPECT_EQ(ServiceUtil::FormatGroupAccountName("Roads", "Acme"), QStringLiteral("Roads@Acme"));
    const QList<kvo::AccountGroupInfo> groups{kvo::AccountGroupInfo(3, "a"), kvo::AccountGroupInfo(4, "A")};
    // The lookup ignores case and takes the first match, so "A" finds "a" with id 3 although an
    // exact "A" follows. An unknown name gives 0.
    EXPECT_EQ(ServiceUtil::GetGroupId(groups, "A"), 3);
    EXPECT_EQ(ServiceUtil::GetGroupId(groups, "b"), 0);
    // Only percent sequences are decoded, as UTF-8; a plus sign stays a plus and does not become a
    // blank.
    EXPECT_EQ(ServiceUtil::FromPercentEncoding(QVariant(QStringLiteral("Gr%C3%BC%C3%9Fe%20x+y"))),
              QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                "e x+y"));
}

TEST(ServiceUtil, Roles)
{
    const auto& roles = ServiceUtil::GetAvailableGroupUserRoles();
    EXPECT_EQ(roles.keys(), (QStringList{"Author", "Publisher", "Reader"}));
    // Admin translates to itself although it is not among the available roles; other unknown names
    // fall back to Reader in both directions.
    EXPECT_EQ(ServiceUtil::FromTranslatedGroupUserRole("Admin"), QStringLiteral("Admin"));
    EXPECT_EQ(ServiceUtil::FromTranslatedGroupUserRole("Author"), QStringLiteral("Author"));
    EXPECT_EQ(ServiceUtil::FromTranslatedGroupUserRole("Chief"), QStringLiteral("Reader"));
    EXPECT_EQ(ServiceUtil::ToTranslatedGroupUserRole("Admin"), QStringLiteral("Admin"));
    EXPECT_EQ(ServiceUtil::ToTranslatedGroupUserRole("Publisher"), QStringLiteral("Publisher"));
    EXPECT_EQ(ServiceUtil::ToTranslatedGroupUserRole("Owner"), QStringLiteral("Reader"));
}

void writeFile(const QString& path, int size)
{
    QFile f(path);
    // A failed ASSERT returns from this helper only, not from the calling test. The file is closed
    // when f goes out of scope, so its full size is on disk when the caller continues.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

TEST(ServiceUtil, FolderSizesAndFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + "/model.files/";
    ASSERT_TRUE(QDir().mkpath(root + ".git/objects"));
    ASSERT_TRUE(QDir().mkpath(root + "Resources/TerrainTextures/L1"));
    writeFile(root + ".git/objects/a", 100);
    writeFile(root + ".git/HEAD", 20);
    writeFile(root + "Resources/TerrainTextures/L1/t.dds", 300);
    writeFile(root + "Resources/TerrainTextures/.hidden", 7);
    // The link points back to a folder above it, so a walk that followed links would count files
    // again or run in a circle.
    ASSERT_TRUE(QFile::link(root + "Resources", root + "Resources/TerrainTextures/L1/loop"));

    EXPECT_EQ(ServiceUtil::GetFolderSize(dir.path() + "/missing"), 0);
    // Starting at -1 makes an output that was never written distinguishable from a size of zero.
    qint64 repository = -1;
    qint64 raster = -1;
    ServiceUtil::GetModelSizeInfo(root, repository, raster);
    // The repository is 100 + 20 = 120 bytes. The raster size is the 300 of t.dds alone: the 7
    // bytes of the hidden file and the link add nothing.
    EXPECT_EQ(repository, 120);
    EXPECT_EQ(raster, 300);

    // The entry already in the list must survive, since files are appended. Only t.dds joins it;
    // the hidden file and the link are skipped.
    QList<QString> files{"kept"};
    ServiceUtil::GetAllFiles(root + "Resources", files);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[1].endsWith("L1/t.dds"));
}

TEST(ServiceUtil, SetTimestamp)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/t.dds";
    writeFile(file, 1);
    const QDateTime at = utc(12, 30, 5);
    EXPECT_FALSE(ServiceUtil::SetTimestamp(dir.path() + "/missing", at, false));
    // The last argument tells whether the path is a folder: with false a directory is refused, and
    // with true, below, it is stamped.
    EXPECT_FALSE(ServiceUtil::SetTimestamp(dir.path(), at, false));
    ASSERT_TRUE(ServiceUtil::SetTimestamp(file, at, false));
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC(), at);
    ASSERT_TRUE(ServiceUtil::SetTimestamp(dir.path(), at, true));
    EXPECT_EQ(QFileInfo(dir.path()).lastModified().toUTC(), at);
}

} // namespace
