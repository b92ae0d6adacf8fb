/*
 * Publishes a model on a worker thread; only result code 0 sets m_success, so a missing model
 * manager, another code or an exception leaves it false.
 */
#include "service_plugin/UnitTesting/AsyncOperations/UtAsyncPublishModel.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/Model/ModelManager.h"

namespace kvo {

void UtAsyncPublishModel::run()
{
    m_success = runGuarded([this] {
        ModelManager* models = UnitTestManager::GetModelManager();
        if (!models) {
            return false;
        }
        ModelManager& manager = *models;
        return manager.GetModelPublishManager().PublishModel(&m_context).code == 0;
    });
}

} // namespace kvo
