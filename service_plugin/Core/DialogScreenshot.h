#pragma once
// Opens one of the plug-in's dialogs by name, without running it modally, and writes what it
// shows to a PNG file: how scripts (and scripts/screenshots) picture the dialogs. The dialog is
// made for the given group (its account), shown, laid out, grabbed and deleted again; what it
// lists comes from the service as for a user. The dialogs of an open model (Publish Model,
// Synchronize Model) are not among them: scripts picture those through their ribbon commands
// (host.answerDialogs, host.saveImage). GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QString>
#include <QStringList>

namespace kvo {

class AccessInfo;

class YMR_SERVICE_EXPORT DialogScreenshot
{
public:
    // The names Write knows, sorted.
    static QStringList Names();
    // False with the reason in error for an unknown name, a file that cannot be written or texts
    // the dialog cuts (WidgetScreenshots::WritePicture: the picture is written all the same).
    static bool Write(const QString& name, const AccessInfo& group, const QString& file, QString& error);

private:
    DialogScreenshot() = delete;
};

} // namespace kvo
