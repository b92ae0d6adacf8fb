#include "host/Camera/HostShotEditor.h"

namespace ymr::host {

int32_t HostShotEditor::QueryApply(int, int, int)
{
    return 1; // nothing is shown that could differ from the shot
}

void HostShotEditor::SetPreviewMode(bool) {}

void HostShotEditor::SetPlaying(bool) {}

bool HostShotEditor::CanMoveShot(Vireo::Sequence*, Vireo::Shot*, Vireo::Shot*)
{
    return true;
}

void HostShotEditor::SyncShot(bool) {}

} // namespace ymr::host
