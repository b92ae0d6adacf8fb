/*
 * Removes the remote "origin" within RunSteps, so a missing database or a failed removal ends up
 * as result state.
 */
#include "service_plugin/Operations/Git/OpResetModelPublishStatus.h"

#include "YMR_Data/Database.h"
#include "YMR_Git/DbVersions.h"

namespace kvo {

OpResetModelPublishStatus::OpResetModelPublishStatus() = default;

OpResetModelPublishStatus::~OpResetModelPublishStatus() = default;

bool OpResetModelPublishStatus::Execute()
{
    return RunSteps([this] {
        DbVersions& repo = GetRepository();
        if (!repo.HasOrigin()) {
            // Leaving without an exception counts as success; RunSteps then sets the status to 0.
            return;
        }
        // On failure the status keeps this return value instead of the 1 from Reset.
        m_httpStatus = repo.RemoveRemote(L"origin");
        if (m_httpStatus != 0) {
            ThrowGit(__LINE__, tr("Unable to reset the Publish status for model \"%1\".")
                                   .arg(QString::fromStdWString(GetDatabase()->FileName())));
        }
    });
}

} // namespace kvo
