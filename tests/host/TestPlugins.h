#pragma once
// The test plug-ins built beside the tests, and the file they record their calls in.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ymrtest {

// Copies the named test plug-ins ("PluginAlpha", ...) into folder; false when one is missing.
inline bool copyTestPlugins(const QStringList& names, const QString& folder)
{
    for (const QString& name : names) {
        const QString file = name + QStringLiteral(".ymrplugin");
        if (!QFile::copy(QStringLiteral(YMR_TEST_PLUGIN_DIR "/") + file, QDir(folder).filePath(file))) {
            return false;
        }
    }
    return true;
}

// Points the test plug-ins at a call record in folder; returns the record's path.
inline QString recordPluginCallsIn(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("calls.txt"));
    QFile::remove(path);
    qputenv("YMR_TEST_PLUGIN_LOG", QFile::encodeName(path));
    return path;
}

// The recorded calls, one "<name> <message>" each.
inline QStringList recordedCalls(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace ymrtest
