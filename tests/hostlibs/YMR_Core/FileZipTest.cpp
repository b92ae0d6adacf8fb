// The zip archives are read back with libzip's reader.

#include "YMR_Core/File.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <map>
#include <string>

using kvo::File;

namespace {

// Creates missing parent folders first. A failed ASSERT leaves only this function, so the calling
// test carries on without the file. The content is flushed when file goes out of scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Entry name (as stored, raw bytes) to content; empty map and a failure for an unreadable file.
std::map<std::string, std::string> readZip(const QString& path)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's directory with the entries' own headers, so
    // an inconsistent archive fails to open.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(nullptr, archive) << "libzip error " << error;
    if (!archive) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        // Raw asks for the stored bytes without conversion. Otherwise libzip could translate the
        // name, and the test would not see whether it was written as UTF-8.
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size, and zip_fread must then deliver
        // just as many bytes.
        std::string content(static_cast<size_t>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(static_cast<zip_int64_t>(st.size), zip_fread(file, content.data(), st.size));
        zip_fclose(file);
        entries[name] = content;
    }
    zip_close(archive);
    return entries;
}

} // namespace

TEST(FileZipTest, EntriesAreRelativeUtf8AndFiltered)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("Harbour");
    writeFile(folder + "/scenario.json", "{}");
    writeFile(folder + "/data/rev/lod.rgb.dds", "DDS");
    writeFile(folder + "/data/rev/lod.rgb.pvr", "PVR");
    writeFile(folder + QString::fromUtf8("/data/rev/Z\xC3\xBCrich.sff"), "SFF");
    writeFile(folder + "/html/.hidden", "h");
    writeFile(tmp.filePath("outside.txt"), "secret");
    // A link to a file outside the folder; neither its name nor the content behind it may turn up
    // in the archive.
    ASSERT_TRUE(QFile::link(tmp.filePath("outside.txt"), folder + "/link.txt"));
    QDir(folder).mkpath("sky"); // an empty folder adds no entry
    // The archive itself lies in the folder it packs: it must not pack itself.
    const QString zip = folder + "/iOS.qmsz";

    // The callback returns true for files to leave out, here the dds. This call passes the folder
    // with a trailing slash and the next one without; the entry names are relative to it either
    // way.
    ASSERT_TRUE(
        File::ZipContentOfFolder((folder + "/").toStdWString(), zip.toStdWString(),
                                 [](const wchar_t* path) { return File::ExtensionName(path) == L"dds"; }));
    // Four files remain of those in the folder: the dds is filtered, and the link, the empty
    // folder and the archive itself are missing. Hidden files are packed.
    const std::map<std::string, std::string> expected = {
        {"data/rev/Z\xC3\xBCrich.sff", "SFF"},
        {"data/rev/lod.rgb.pvr", "PVR"},
        {"html/.hidden", "h"},
        {"scenario.json", "{}"},
    };
    EXPECT_EQ(expected, readZip(zip));

    // Writing again replaces the archive rather than adding to it.
    ASSERT_TRUE(File::ZipContentOfFolder(folder.toStdWString(), zip.toStdWString(), [](const wchar_t* path) {
        // Leaves out everything but scenario.json, so any of the other three entries still found
        // would come from the first archive.
        return File::FileName(path) != L"scenario.json";
    }));
    EXPECT_EQ((std::map<std::string, std::string>{{"scenario.json", "{}"}}), readZip(zip));
}

TEST(FileZipTest, EmptyArchivesAndFailures)
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath("in/a.dds"), "x");
    const QString empty = tmp.filePath("empty.zip");
    // Every file is filtered out, yet the call succeeds and must leave an archive that libzip can
    // open.
    ASSERT_TRUE(File::ZipContentOfFolder(tmp.filePath("in").toStdWString(), empty.toStdWString(),
                                         [](const wchar_t*) { return true; }));
    EXPECT_TRUE(readZip(empty).empty()) << "a valid archive without entries";

    // A null filter is accepted. For a missing source folder the call fails without leaving an
    // archive behind.
    EXPECT_FALSE(File::ZipContentOfFolder(tmp.filePath("missing").toStdWString(),
                                          tmp.filePath("m.zip").toStdWString(), nullptr));
    EXPECT_FALSE(QFile::exists(tmp.filePath("m.zip")));
    // The folder for the archive is not created on demand.
    EXPECT_FALSE(File::ZipContentOfFolder(tmp.filePath("in").toStdWString(),
                                          tmp.filePath("no/such/dir/x.zip").toStdWString(), nullptr));
}
