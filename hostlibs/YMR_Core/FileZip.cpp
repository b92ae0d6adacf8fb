#include "YMR_Core/File.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <zip.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kvo {

namespace {

// An entry name is relative, has no "." or ".." step and no backslash (a separator to some
// readers), so that no reader of the archive can be led to write outside its folder.
bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return false;
    }
    for (const QString& step : name.split(QLatin1Char('/'))) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// End-of-central-directory record of an archive without entries; libzip writes no file for that.
bool writeEmptyZip(const QString& path)
{
    static const char eocd[22] = {'P', 'K', 5, 6};
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(eocd, sizeof eocd) == sizeof eocd;
}

} // namespace

bool File::ZipContentOfFolder(const std::wstring& folder, const std::wstring& zipPath,
                              const std::function<bool(const wchar_t*)>& leaveOut)
{
    const QFileInfo root(QString::fromStdWString(folder));
    if (!root.isDir() || zipPath.empty()) {
        return false;
    }
    const QDir base(root.absoluteFilePath());
    const QString target = QFileInfo(QString::fromStdWString(zipPath)).absoluteFilePath();
    const QString canonicalTarget = QFileInfo(target).canonicalFilePath();

    std::vector<std::pair<QString, QString>> entries; // (full path, entry name)
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink() || !info.isFile()) {
            continue;
        }
        if (info.absoluteFilePath() == target ||
            (!canonicalTarget.isEmpty() && info.canonicalFilePath() == canonicalTarget)) {
            continue;
        }
        const std::wstring wide = path.toStdWString();
        if (leaveOut && leaveOut(wide.c_str())) {
            continue;
        }
        const QString name = base.relativeFilePath(path);
        if (!isSafeEntryName(name)) {
            return false;
        }
        entries.emplace_back(path, name);
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });

    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        return false;
    }
    if (entries.empty()) {
        return writeEmptyZip(target);
    }
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        return false;
    }
    for (const auto& entry : entries) {
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(entry.first).constData(), 0, -1);
        if (!source) {
            zip_discard(archive);
            return false;
        }
        if (zip_file_add(archive, entry.second.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // libzip writes a temporary file beside the target and renames it only when all went well.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        QFile::remove(target);
        return false;
    }
    return true;
}

} // namespace kvo
