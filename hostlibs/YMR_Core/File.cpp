/*
 * Tests, creates, copies, walks, removes and flushes files and folders, and takes path texts
 * apart. Qt does most of the disk work; direct system calls serve where access rights or flushing
 * matter. The functions that split or join paths work on the text alone and never look at the
 * disk. No state is kept between calls, so each answer holds only for the moment it was asked.
 */
#include "YMR_Core/File.h"

#include "YMR_Core/StringUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

bool File::IsDir(const std::wstring& path)
{
    return !path.empty() && QFileInfo(toQ(path)).isDir();
}

bool File::IsFile(const std::wstring& path)
{
    return !path.empty() && QFileInfo(toQ(path)).isFile();
}

bool File::Exists(const std::wstring& path)
{
    if (path.empty()) {
        return false;
    }
    const QFileInfo info(toQ(path));
    // exists() follows a link and is false when its target is missing; the second test makes such
    // a dangling link count, since its name is taken.
    return info.exists() || info.isSymLink();
}

int64_t File::Size(const std::wstring& path)
{
    const QFileInfo info(toQ(path));
    return info.isFile() ? info.size() : -1;
}

bool File::CheckCreateDirectory(const std::wstring& folder)
{
    if (folder.empty()) {
        return false;
    }
    return QDir().mkpath(toQ(folder)) && IsDir(folder);
}

bool File::CreatePrivateDirectory(const std::wstring& folder)
{
    if (folder.empty()) {
        return false;
    }
    const std::string path = W2U(folder);
    // The rights are given at creation, so the new folder is never open to others, even briefly.
    // EEXIST is no failure here: the checks further down decide about a folder that was already
    // there.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        // The ending slash goes first because path() of "/x/y/" is "/x/y" itself, and mkpath would
        // then create the private folder with ordinary rights. Without it the parent is "/x".
        const QString parent =
            QFileInfo(toQ(folder).endsWith('/') ? toQ(folder).chopped(1) : toQ(folder)).path();
        if (!QDir().mkpath(parent) || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
            return false;
        }
    }
    struct stat st
    {
    };
    // Refuse a folder that someone else made or that others can write into.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return false;
    }
    // The user's own folder with wider rights is narrowed, not refused: 0755 & 077 leaves 055, so
    // it is set to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

bool File::CopyDir(const std::wstring& source, const std::wstring& target, unsigned flags)
{
    const QDir src(toQ(source));
    if (!src.exists() || !CheckCreateDirectory(target)) {
        return false;
    }
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (flags & Hidden) {
        filters |= QDir::Hidden;
    }
    // A failed entry makes the result false but does not end the copy; the remaining entries are
    // still tried.
    bool ok = true;
    for (const QFileInfo& entry : src.entryInfoList(filters)) {
        const QString to = QDir(toQ(target)).filePath(entry.fileName());
        if (entry.isSymLink()) {
            continue; // never follow links out of the tree being copied
        }
        if (entry.isDir()) {
            // The call stands before "&& ok" so that it runs even after an earlier failure.
            ok = CopyDir(fromQ(entry.filePath()), fromQ(to), flags) && ok;
        } else {
            if (QFile::exists(to)) {
                // Without Overwrite an existing file is kept, and this does not count as a
                // failure.
                if (!(flags & Overwrite)) {
                    continue;
                }
                // QFile::copy refuses a target that exists, so the old file has to go first.
                QFile::remove(to);
            }
            ok = QFile::copy(entry.filePath(), to) && ok;
        }
    }
    return ok;
}

static QRegularExpression wildcard(const std::wstring& pattern)
{
    // "*.*" is handled here because as a real wildcard it would demand a dot and miss a name such
    // as "README".
    if (pattern.empty() || pattern == L"*" || pattern == L"*.*") {
        return QRegularExpression(QStringLiteral(".*"));
    }
    // The converted expression is anchored to the whole name: "*.txt" does not match "a.txt.bak".
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(toQ(pattern)));
}

bool File::ProcessEntries(const std::function<bool(const std::wstring&)>& callback,
                          const std::wstring& folder, const std::wstring& pattern, unsigned flags)
{
    if (!IsDir(folder)) {
        return false;
    }
    const QRegularExpression match = wildcard(pattern);
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::System;
    if (flags & Files) {
        filters |= QDir::Files;
    }
    if (flags & (Folders | Recursive)) {
        filters |= QDir::Dirs;
    }
    if (flags & Hidden) {
        filters |= QDir::Hidden;
    }
    const auto iterFlags = (flags & Recursive) ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
    QDirIterator it(toQ(folder), filters, iterFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Recursive lets folders through the filter even when the caller did not ask for them;
        // they are walked but not reported.
        if (info.isDir() && !(flags & Folders)) {
            continue;
        }
        // The pattern selects what is reported, not where the walk goes: "*.txt" still finds files
        // inside a folder named "docs".
        if (!match.match(info.fileName()).hasMatch()) {
            continue;
        }
        if (!callback(fromQ(info.filePath()))) {
            return false;
        }
    }
    return true;
}

bool File::Remove(const std::wstring& path)
{
    const QFileInfo info(toQ(path));
    // isDir() follows links, so a link to a folder needs the exception; removing it deletes the
    // link and leaves the folder.
    if (path.empty() || (info.isDir() && !info.isSymLink())) {
        return false;
    }
    return QFile::remove(toQ(path));
}

bool File::DeleteFolder(const std::wstring& folder, bool contents)
{
    const QFileInfo info(toQ(folder));
    if (folder.empty() || !info.exists() || info.isSymLink() || !info.isDir()) {
        return false;
    }
    // With contents false, the rmdir below succeeds only on an empty folder.
    if (contents) {
        // QDir::removeRecursively removes links inside without following them.
        return QDir(toQ(folder)).removeRecursively();
    }
    // Removed by its full name: rmdir refuses a path that ends in ".".
    return QDir().rmdir(QDir::cleanPath(info.absoluteFilePath()));
}

bool File::RemoveReadOnlyAttribute(const std::wstring& path)
{
    QFile file(toQ(path));
    // Adds the one bit to the present permissions, so the others stay as they are.
    return file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
}

bool File::SyncFolder(const std::wstring& folder)
{
    // An empty name means the current folder, which fits DirName() returning an empty text for a
    // bare file name.
    const QByteArray name = QFile::encodeName(toQ(folder.empty() ? std::wstring(L".") : folder));
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The result is kept so that the descriptor is closed after a failed flush too.
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool File::SyncFile(const std::wstring& path)
{
    const int fd = ::open(QFile::encodeName(toQ(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

static std::wstring fileName(const std::wstring& path)
{
    // Both separators count, and a path that ends in one has an empty file name.
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring File::FileName(const std::wstring& path)
{
    return fileName(path);
}

std::wstring File::BaseName(const std::wstring& path)
{
    const std::wstring name = fileName(path);
    const size_t dot = name.rfind(L'.');
    // Only the last dot splits: "a.tar.gz" gives "a.tar". A leading dot belongs to the name, so
    // ".profile" stays whole and has no extension.
    return (dot == std::wstring::npos || dot == 0) ? name : name.substr(0, dot);
}

std::wstring File::ExtensionName(const std::wstring& path)
{
    const std::wstring name = fileName(path);
    const size_t dot = name.rfind(L'.');
    return (dot == std::wstring::npos || dot == 0) ? std::wstring() : name.substr(dot + 1);
}

std::wstring File::DirName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    // The separator stays with the folder, so DirName() followed by FileName() gives the path
    // back.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring File::ReplaceExtensionName(const std::wstring& path, const std::wstring& extension)
{
    std::wstring ext = extension;
    if (!ext.empty() && ext[0] != L'.') {
        ext = L"." + ext;
    }
    const std::wstring dir = DirName(path);
    const std::wstring name = fileName(path);
    // Searched in the file name alone, so a dot in a folder name is left untouched: "a.d/T" with
    // "files" gives "a.d/T.files". An empty extension just drops the old one.
    const size_t dot = name.rfind(L'.');
    const std::wstring stem = (dot == std::wstring::npos || dot == 0) ? name : name.substr(0, dot);
    return dir + stem + ext;
}

std::wstring File::ConcatPaths(const std::wstring& first, const std::wstring& second)
{
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    const bool a = first.back() == L'/' || first.back() == L'\\';
    const bool b = second.front() == L'/' || second.front() == L'\\';
    // "a/" and "/b" give "a/b"; a second part that starts with a separator is still joined, not
    // taken as absolute.
    if (a && b) {
        return first + second.substr(1);
    }
    return (a || b) ? first + second : first + L"/" + second;
}

std::wstring File::TempPath()
{
    const QString base = QDir::tempPath();
    const std::wstring folder = fromQ(base) + L"/ymr-" + std::to_wstring(::getuid()) + L"/";
    // Made and checked on each call, so a folder deleted while the program runs is created again.
    if (CreatePrivateDirectory(folder)) {
        return folder;
    }
    // Someone else holds that name in the shared folder: use one under the home folder.
    const std::wstring fallback = fromQ(QDir::homePath()) + L"/.cache/ymr-tmp/";
    CreatePrivateDirectory(fallback);
    return fallback;
}

std::wstring File::ApplicationFolder()
{
    QString dir;
    // applicationDirPath() needs an application object; before there is one, the link to the
    // running program is resolved and its file name cut off.
    if (QCoreApplication::instance()) {
        dir = QCoreApplication::applicationDirPath();
    } else {
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        dir = QFileInfo(dir).path();
    }
    return fromQ(dir) + L"/";
}

} // namespace kvo
