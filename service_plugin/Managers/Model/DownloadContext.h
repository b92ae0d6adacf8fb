#pragma once
// What the model download needs: the online model and where its local copy goes. Belongs to the
// caller and lives until the download returns; the flow may replace modelInfo with the
// service's full record.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"

#include <QString>
#include <QStringList>

namespace kvo {

struct DownloadContext
{
    AccessInfo accessInfo;
    ModelInfo modelInfo;
    QString targetFolder;
    // The database "<name>.sqlite" and the folder "<name>.files" go into the target folder.
    QString targetName;
    // Set by whoever fills the context.
    bool openAfterDownload;
    // Filled by the flow: what it left out and went on without (terrain-texture folders whose
    // names are no plain folder names), one text each, for the user.
    QStringList warnings;
};

} // namespace kvo
