#include "service_plugin/Common/TextureFolder.h"

#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo {

namespace {

QString textureText(const char* text)
{
    return QCoreApplication::translate("kvo::TextureFolder", text);
}

// The model files folder (before the first "/Resources/TerrainTextures") and the parts after it,
// "Resources" first; false when path holds no texture root.
bool splitAtTextureRoot(const QString& path, QString& base, QStringList& parts)
{
    const QString clean = QDir::cleanPath(path);
    QString root = ServiceUtil::GetRasterDataRelativePath();
    root.chop(1);
    const QString marker = QLatin1Char('/') + root;
    int at = clean.indexOf(marker + QLatin1Char('/'));
    if (at < 0 && clean.endsWith(marker)) {
        at = clean.size() - marker.size();
    }
    if (at < 0) {
        return false;
    }
    base = clean.left(at);
    parts = clean.mid(at + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !parts.contains(QStringLiteral(".."));
}

enum class TexturePartKind
{
    Missing,
    Folder,
    File,
    Other
};

TexturePartKind texturePartKind(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT ? TexturePartKind::Missing : TexturePartKind::Other;
    }
    if (S_ISDIR(info.st_mode)) {
        return TexturePartKind::Folder;
    }
    return S_ISREG(info.st_mode) ? TexturePartKind::File : TexturePartKind::Other;
}

// Walks the parts; with make, a missing folder is made. The last part is a file when file is true.
bool walkTextureParts(const QString& path, bool file, bool make, QString* why)
{
    QString current;
    QStringList parts;
    if (!splitAtTextureRoot(path, current, parts)) {
        if (why) {
            *why = textureText("\"%1\" is not inside a model's terrain-texture folder.").arg(path);
        }
        return false;
    }
    // The model's files folder is the user's own choice: made as it is when missing.
    if (make && !QFileInfo::exists(current) && !QDir().mkpath(current)) {
        if (why) {
            *why = textureText("Unable to create local directory \"%1\"").arg(current);
        }
        return false;
    }
    for (int i = 0; i < parts.size(); ++i) {
        current += QLatin1Char('/') + parts.at(i);
        const bool last = i == parts.size() - 1;
        const TexturePartKind kind = texturePartKind(current);
        if (kind == TexturePartKind::Missing) {
            if (!make) {
                return true;
            }
            if (!QDir().mkdir(current) && texturePartKind(current) != TexturePartKind::Folder) {
                if (why) {
                    *why = textureText("Unable to create local directory \"%1\"").arg(current);
                }
                return false;
            }
            continue;
        }
        if (kind == TexturePartKind::Folder && !(last && file)) {
            continue;
        }
        if (kind == TexturePartKind::File && last && file) {
            continue;
        }
        if (why) {
            *why =
                textureText("\"%1\" is not a plain %2 inside the model (a symbolic link or another kind of "
                            "file takes its place).")
                    .arg(current, last && file ? textureText("file") : textureText("folder"));
        }
        return false;
    }
    return true;
}

} // namespace

bool TextureFolder::IsSafe(const QString& path, bool file, QString* why)
{
    return walkTextureParts(path, file, false, why);
}

bool TextureFolder::MakeFolders(const QString& path, QString* why)
{
    return walkTextureParts(path, false, true, why);
}

void TextureFolder::Require(const QString& path, bool file, const wchar_t* source, int line)
{
    QString why;
    if (!IsSafe(path, file, &why)) {
        ServiceException::Throw(source, line, SEC_RASTER_TRANSFER,
                                why + QLatin1Char(' ') +
                                    textureText("The model's terrain textures were left untouched."));
    }
}

QString TextureFolder::StagedName(const QString& path, quint32 tag)
{
    // A backslash, which no texture name of the service holds, keeps the name apart from every
    // texture's.
    return path + QStringLiteral("\\%1.part").arg(tag, 8, 16, QLatin1Char('0'));
}

namespace {

// "<name><separator><8 lowercase hex digits>.part", the name not empty: looked at for every file
// listed.
bool hasStagedForm(const QString& fileName, QLatin1Char separator)
{
    const int size = fileName.size();
    if (size < 15 || !fileName.endsWith(QLatin1String(".part")) || fileName.at(size - 14) != separator) {
        return false;
    }
    for (int i = size - 13; i < size - 5; ++i) {
        const ushort c = fileName.at(i).unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The form StagedName gives now; a texture's name can never have it.
bool isOwnStagedName(const QString& fileName)
{
    return hasStagedForm(fileName, QLatin1Char('\\'));
}

} // namespace

bool TextureFolder::IsStagedName(const QString& fileName)
{
    // Earlier versions staged as "<name>.<8 hex digits>.part": such a leftover is not uploaded
    // either, though a texture could be named so.
    return isOwnStagedName(fileName) || hasStagedForm(fileName, QLatin1Char('.'));
}

namespace {

int openFolder(const QString& folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool lockFolder(int fd, int operation)
{
    int locked;
    do {
        locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

} // namespace

int TextureFolder::HoldForStaging(const QString& folder)
{
    const int fd = openFolder(folder);
    if (fd >= 0 && !lockFolder(fd, LOCK_SH)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int TextureFolder::RemoveLeftovers(const QString& folder)
{
    if (!IsSafe(folder, false)) {
        return 0;
    }
    const int fd = openFolder(folder);
    if (fd < 0) {
        return 0;
    }
    int removed = 0;
    // Exclusive only while no download holds the folder; one that starts meanwhile waits for it.
    // The folder is listed through the locked descriptor itself, once, and only then.
    const int listed = lockFolder(fd, LOCK_EX | LOCK_NB) ? ::dup(fd) : -1;
    if (DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            struct stat info;
            if (isOwnStagedName(QFile::decodeName(entry->d_name)) &&
                ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
                ::unlinkat(fd, entry->d_name, 0) == 0) {
                ++removed;
            }
        }
        ::closedir(dir);
    } else if (listed >= 0) {
        ::close(listed);
    }
    ::close(fd);
    return removed;
}

} // namespace kvo
