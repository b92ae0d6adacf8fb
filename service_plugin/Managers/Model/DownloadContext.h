#pragma once
// What the model download needs: the online model and where its local copy goes. Belongs to the
// caller and lives until the download returns; the flow may replace modelInfo with the
// service's full record.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"

#include <QString>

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
};

} // namespace kvo
