/*
 * Turns an online name into a single file name and joins a file name to a folder. Clean repairs
 * its input by dropping characters and can end up with an empty name; PathIn changes nothing and
 * answers a null string for a name it refuses, an empty one included.
 */
#include "service_plugin/Utils/LocalModelName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kvo {

QString LocalModelName::Clean(const QString& onlineName)
{
    static const QString reservedCharacters = QStringLiteral("/\\<>:\"|?*");
    QString name;
    name.reserve(onlineName.size());
    for (const QChar c : onlineName) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            reservedCharacters.contains(c)) {
            continue;
        }
        name.append(c);
    }
    // Removing one ".." can join two others ("....").
    while (name.contains(QStringLiteral(".."))) {
        name.replace(QStringLiteral(".."), QString());
    }
    int first = 0;
    int last = name.size();
    while (first < last && (name[first] == QLatin1Char('.') || name[first].isSpace())) {
        ++first;
    }
    while (last > first && (name[last - 1] == QLatin1Char('.') || name[last - 1].isSpace())) {
        --last;
    }
    name = name.mid(first, last - first);
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Tested after trimming, so that " con." is caught as well: it is "con" by now and becomes
    // "con_".
    if (device.match(name).hasMatch()) {
        name.append(QLatin1Char('_'));
    }
    return name;
}

QString LocalModelName::PathIn(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty() || fileName.isEmpty() || fileName == QStringLiteral(".") ||
        fileName == QStringLiteral("..") || fileName.contains(QLatin1Char('/')) ||
        fileName.contains(QChar(0))) {
        return QString();
    }
    // Absolute and without a trailing slash, the form in which absolutePath gives the parent
    // below.
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + fileName);
    // The name must survive cleaning unchanged, directly under base. On Windows "a\b" passes the
    // first test, but cleanPath turns it into "a/b", whose parent is no longer base.
    if (QFileInfo(path).absolutePath() != base || QFileInfo(path).fileName() != fileName) {
        return QString();
    }
    return path;
}

} // namespace kvo
