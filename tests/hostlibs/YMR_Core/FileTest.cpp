/*
 * Checks the File helpers, from cutting and joining path texts to copying, walking and deleting
 * real folders, and the test for plain file names. Each test that writes makes its own
 * QTemporaryDir, which removes itself at the end, so the tests do not depend on each other.
 * Results are looked up on disk through File again, or through the system's own stat where
 * permissions matter.
 */
#include "YMR_Core/File.h"
#include "YMR_Core/PlainFileName.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/stat.h>

using kvo::File;

namespace {
std::wstring w(const QString& s)
{
    return s.toStdWString();
}
// The temporary stream closes at the end of the statement, so the content is in the file before
// the next call looks at it. The folder must exist already; a failed open goes unreported here.
void touch(const std::wstring& path, const std::string& content = "x")
{
    std::ofstream(kvo::W2U(path)) << content;
}
} // namespace

// Only a dot after the last slash starts an extension, so /a/b.c/Town has none, and only the last
// dot counts, so Town.v2.sqlite keeps Town.v2. Replacing an extension that is not there appends
// the new one.
TEST(File, PathPieces)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* base;
        const wchar_t* ext;
        const wchar_t* files;
    } cases[] = {
        {L"C:/m/Town.sqlite", L"Town", L"sqlite", L"C:/m/Town.files"},
        {L"/a/b.c/Town", L"Town", L"", L"/a/b.c/Town.files"},
        {L"Town.v2.sqlite", L"Town.v2", L"sqlite", L"Town.v2.files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.path));
        EXPECT_EQ(File::BaseName(c.path), c.base);
        EXPECT_EQ(File::ExtensionName(c.path), c.ext);
        EXPECT_EQ(File::ReplaceExtensionName(c.path, L".files"), c.files);
    }
    // Exactly one slash joins the parts, whether the first ends with one, the second starts with
    // one, or just one of them does.
    EXPECT_EQ(File::ConcatPaths(L"/app/", L"WPQ/wpqconfig.xml"), L"/app/WPQ/wpqconfig.xml");
    EXPECT_EQ(File::ConcatPaths(L"/app", L"/x"), L"/app/x");
}

TEST(File, CopyWalkAndDeleteTree)
{
    QTemporaryDir tmp;
    const std::wstring root = w(tmp.path()) + L"/";
    ASSERT_TRUE(File::CheckCreateDirectory(root + L"src/sub/deeper"));
    touch(root + L"src/a.txt", "12345");
    touch(root + L"src/sub/b.dds", "123");
    touch(root + L"src/sub/deeper/c", "1");
    ASSERT_TRUE(File::CopyDir(root + L"src", root + L"dst", File::Recursive | File::Overwrite | File::Files));

    std::set<std::wstring> seen;
    int64_t bytes = 0;
    // The pattern *.* has to match the file named c too, although it has no dot. The callback gets
    // full paths, hence the cut by root.size().
    EXPECT_TRUE(File::ProcessEntries(
        [&](const std::wstring& p) {
            seen.insert(p.substr(root.size()));
            bytes += File::Size(p) > 0 ? File::Size(p) : 0;
            return true;
        },
        root + L"dst", L"*.*", File::Files | File::Recursive));
    EXPECT_EQ(seen, (std::set<std::wstring>{L"dst/a.txt", L"dst/sub/b.dds", L"dst/sub/deeper/c"}));
    // The sum of 5 + 3 + 1 bytes shows that the contents were copied and not just the names.
    EXPECT_EQ(bytes, 9);

    EXPECT_FALSE(File::Remove(root + L"dst/sub")); // a folder is not a file
    EXPECT_TRUE(File::DeleteFolder(root + L"dst", true));
    EXPECT_FALSE(File::Exists(root + L"dst"));
    EXPECT_TRUE(File::IsFile(root + L"src/sub/b.dds"));
}

TEST(File, DeleteFolderDoesNotFollowLinks)
{
    QTemporaryDir tmp;
    const std::wstring root = w(tmp.path()) + L"/";
    File::CheckCreateDirectory(root + L"keep");
    touch(root + L"keep/precious");
    File::CheckCreateDirectory(root + L"gone");
    // The link points out of the folder being deleted. The link itself has to go, or the folder
    // could not be removed, but what it points to must stay.
    ASSERT_EQ(::symlink(kvo::W2U(root + L"keep").c_str(), kvo::W2U(root + L"gone/link").c_str()), 0);
    EXPECT_TRUE(File::DeleteFolder(root + L"gone", true));
    EXPECT_TRUE(File::IsFile(root + L"keep/precious"));
}

// With false as second argument a folder that holds anything is refused, and the refusal must come
// before any of its entries is touched. A trailing slash makes no difference.
TEST(File, DeleteFolderWithoutContentsRemovesOnlyAnEmptyFolder)
{
    QTemporaryDir tmp;
    const std::wstring root = w(tmp.path()) + L"/";
    File::CheckCreateDirectory(root + L"empty");
    File::CheckCreateDirectory(root + L"full/sub");
    touch(root + L"full/a.txt");
    EXPECT_TRUE(File::DeleteFolder(root + L"empty", false));
    EXPECT_FALSE(File::Exists(root + L"empty"));
    File::CheckCreateDirectory(root + L"slash");
    EXPECT_TRUE(File::DeleteFolder(root + L"slash/", false));
    EXPECT_FALSE(File::Exists(root + L"slash"));
    EXPECT_FALSE(File::DeleteFolder(root + L"full", false));
    EXPECT_TRUE(File::IsFile(root + L"full/a.txt"));
    EXPECT_TRUE(File::IsDir(root + L"full/sub"));
    EXPECT_FALSE(File::DeleteFolder(root + L"full/a.txt", false)); // a file is not a folder
    EXPECT_TRUE(File::IsFile(root + L"full/a.txt"));
}

TEST(File, TempPathIsPrivateToTheUser)
{
    const std::wstring temp = File::TempPath();
    ASSERT_TRUE(File::IsDir(temp));
    EXPECT_TRUE(kvo::StringUtils::EndsWith(temp, L"/"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(kvo::W2U(temp).c_str(), &st), 0);
    // The mask 077 covers all rights of group and others; none of those bits may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(File, PlainFileNamesStayInTheirFolder)
{
    const struct Case
    {
        const wchar_t* name;
        bool plain;
    } cases[] = {
        {L"Town", true},     {L"Harbour Walk.png", true},
        {L"..hidden", true}, {L"Zürich", true},
        {L"", false},        {L".", false},
        {L"..", false},      {L"a/b", false},
        {L"/etc", false},    {L"..\\up", false},
        {L"dir/", false},
    };
    // The text and the QString overload must agree. Only the exact names . and .. are refused, so
    // ..hidden passes, while a backslash is refused even where the system would allow it in a
    // name.
    for (const Case& c : cases) {
        SCOPED_TRACE(kvo::W2U(c.name));
        EXPECT_EQ(c.plain, kvo::IsPlainFileName(std::wstring(c.name)));
        EXPECT_EQ(c.plain, kvo::IsPlainFileName(QString::fromWCharArray(c.name)));
    }
}
