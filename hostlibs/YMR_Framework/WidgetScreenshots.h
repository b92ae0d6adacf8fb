#pragma once
// Pictures of windows by name: plug-ins register a factory per window (a new top-level widget,
// filled as a user would see it), and the host's scripts write its picture to a PNG file
// (host.screenshot), which is how scripts/screenshots pictures the plug-ins' windows. A plug-in
// unregisters its names before it unloads. GUI thread only.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kvo {

class WidgetScreenshots
{
public:
    // Makes the widget to picture; the caller owns and deletes it.
    using Factory = std::function<QWidget*()>;

    // Replaces a factory of the same name.
    static void Register(const QString& name, Factory factory);
    static void Unregister(const QString& name);
    // Sorted.
    static QStringList Names();
    // Shows the widget offscreen-capable, lets it lay out, grabs it (WritePicture) and deletes it
    // again. False with the reason in error for an unknown name, no widget, a file that cannot be
    // written or texts the window cuts.
    static bool Write(const QString& name, const QString& file, QString& error);
    // Writes the picture of a shown widget to a PNG file, then looks for texts it cuts
    // (ClippedTexts). False with the reason in error when the file cannot be written or a text is
    // cut (the picture is written all the same, to be looked at).
    static bool WritePicture(QWidget& widget, const QString& file, QString& error);

private:
    WidgetScreenshots() = delete;
};

} // namespace kvo
