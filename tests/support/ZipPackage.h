#pragma once
// Scenario packages made in a test: a zip file with the given entries, stored uncompressed or
// deflated.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

#include <zip.h>

namespace ymrtest {

// False when the file cannot be made or an entry cannot be written.
inline bool writePackage(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries,
                         bool deflated = false)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   deflated ? Z_DEFLATED : 0, deflated ? Z_BEST_SPEED : 0, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, entry.second.constData(), static_cast<unsigned>(entry.second.size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace ymrtest
