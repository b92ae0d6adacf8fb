/*
 * Accepts or refuses a name in three passes: over the whole name, over its characters and over its
 * slash-separated parts. A remote-tracking name is cut at its first slash and each half goes
 * through the same check.
 */
#include "YMR_Git/RefName.h"

#include <QStringList>

namespace kvo {

bool RefName::IsValid(const QString& name)
{
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('-')) ||
        name == QLatin1String("@") || name == QLatin1String("HEAD") || name.endsWith(QLatin1Char('/')) ||
        name.endsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1String("@{")) || name.contains(QLatin1String("//"))) {
        return false;
    }
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || c.isSpace() || QStringLiteral("~^:?*[\\").contains(c)) {
            return false;
        }
    }
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.startsWith(QLatin1Char('.')) || part.endsWith(QLatin1String(".lock"))) {
            return false;
        }
    }
    return true;
}

bool RefName::IsValidRemoteBranch(const QString& name)
{
    // The branch may hold slashes itself: "origin/feature/x" gives "origin" and "feature/x". A
    // slash at 0 or none at all (-1) fails.
    const int slash = name.indexOf(QLatin1Char('/'));
    return slash > 0 && IsValid(name.left(slash)) && IsValid(name.mid(slash + 1));
}

} // namespace kvo
