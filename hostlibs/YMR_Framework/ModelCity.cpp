/*
 * Works out the resource folder at each call, so a model without a folder of its own follows the
 * host's current one.
 */
#include "YMR_Framework/ModelCity.h"

#include "YMR_Framework/KvoApplication.h"

namespace kvo {

ModelCity::ModelCity(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

ModelCity::~ModelCity() = default;

QString ModelCity::GetFolderPath() const
{
    QString folder = m_folderPath;
    if (folder.isEmpty()) {
        if (const KvoApplication* application = KvoApplication::Instance()) {
            folder = application->GetResourceFolder();
        }
    }
    // An empty folder stays empty: adding the slash would turn it into the root "/".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

} // namespace kvo
