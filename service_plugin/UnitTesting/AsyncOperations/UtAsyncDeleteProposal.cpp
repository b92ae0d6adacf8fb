/*
 * Deletes a model proposal on a worker thread; nothing is read back from the delete, so false
 * means only a missing model manager or an exception.
 */
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncDeleteProposal.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"

namespace kvo {

void UtAsyncDeleteProposal::run()
{
    m_success = runGuarded([this] {
        ModelManager* models = UnitTestManager::GetModelManager();
        if (!models) {
            return false;
        }
        ModelManager& manager = *models;
        manager.GetModelDeleteManager().DeleteModelProposal(&m_context);
        return true;
    });
}

} // namespace kvo
