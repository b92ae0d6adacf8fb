#pragma once
// A ribbon tab's layout file: the tab's id and header, its groups and, in each, the command ids
// of its buttons, in order:
//
//   <RibbonTab Id="ID_Tab_Collaborate" Header="Collaborate">
//     <RibbonGroup Header="Session">
//       <RibbonButton Command="ID_Collaborate_LogIn"/>
//     </RibbonGroup>
//   </RibbonTab>

#include <QList>
#include <QString>
#include <QStringList>

namespace kvo {

struct RibbonTabLayout
{
    struct Group
    {
        QString header;
        QStringList commands;
    };

    QString id;
    QString header;
    QList<Group> groups;

    // False with error set for a missing file, XML that does not parse, another root element or a
    // tab without an id.
    static bool Read(const QString& path, RibbonTabLayout& layout, QString* error);
};

} // namespace kvo
