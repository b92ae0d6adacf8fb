#pragma once
// Makes a local copy of an online model: under a read lock, the model's terrain textures come from
// the object store, its repository is cloned and the model database is rebuilt from the clone's
// serialised form. The copy is built beside the target (ModelDownloadTarget) and swapped in at the
// end, so a model already at the target is replaced only by a complete download (after the user
// agreed) and stays exactly as it was when the download fails or is canceled.
//
// The context's targetName is outside input (it comes from the online model's name): it is cleaned
// into a plain file name (LocalModelName) and written back to the context; a name of which nothing
// is left fails with 0x102.
//
// DownloadModel is called on the GUI thread (a thread with an event loop) and returns when the
// download has ended; the work runs on a pool thread. Failures come back in the result, never
// as exceptions: 0x108 canceled or replace declined, 0xC00 locked, 0xC02 no model record, 0x102
// unusable name, 0x407 folders, 0xA00 git, 0x500 database, and what the texture download, the lock
// renewal and the model list raise.

#include "service_plugin/Managers/Model/DownloadContext.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QObject>

namespace kvo {

class AsynchronousPrompt;

class YMR_SERVICE_EXPORT ModelDownloadManager : public QObject
{
    Q_OBJECT
public:
    ModelDownloadManager();
    ~ModelDownloadManager() override;

    // context must stay alive until the call returns. With openAfterDownload, a successful
    // download is handed to the host to open.
    ServiceOperationResult DownloadModel(DownloadContext* context);

private:
    ServiceOperationResult RunDownloadModel(DownloadContext* context, AsynchronousPrompt& prompt);
};

} // namespace kvo
