/*
 * Reads the layout in one forward pass into a local result, which reaches the caller only after
 * the last check; on failure the caller's layout stays as it was. Unknown elements are skipped
 * with their contents, and a missing header or command reads as an empty string.
 */
#include "YMR_Framework/RibbonTabLayout.h"

#include <QFile>
#include <QXmlStreamReader>

namespace kvo {

bool RibbonTabLayout::Read(const QString& path, RibbonTabLayout& layout, QString* error)
{
    // Lets each check report and leave in one statement; error may be null.
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("The tab layout %1 cannot be read: %2").arg(path, file.errorString()));
    }
    QXmlStreamReader xml(&file);
    RibbonTabLayout result;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("RibbonTab")) {
        return fail(QStringLiteral("The tab layout %1 holds no RibbonTab.").arg(path));
    }
    result.id = xml.attributes().value(QLatin1String("Id")).toString();
    result.header = xml.attributes().value(QLatin1String("Header")).toString();
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("RibbonGroup")) {
            xml.skipCurrentElement();
            continue;
        }
        Group group;
        group.header = xml.attributes().value(QLatin1String("Header")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("RibbonButton")) {
                group.commands << xml.attributes().value(QLatin1String("Command")).toString();
            }
            // Moves to the element's end tag, so that the inner loop sees direct children only and
            // ends at the group's own end tag.
            xml.skipCurrentElement();
        }
        result.groups << group;
    }
    // A parse error ends the loops just as an end tag does, so without this check a broken file
    // would pass for a shorter one.
    if (xml.hasError()) {
        return fail(QStringLiteral("The tab layout %1 is not valid XML: %2 (line %3)")
                        .arg(path, xml.errorString())
                        .arg(xml.lineNumber()));
    }
    if (result.id.isEmpty()) {
        return fail(QStringLiteral("The tab layout %1 names no tab id.").arg(path));
    }
    layout = result;
    return true;
}

} // namespace kvo
