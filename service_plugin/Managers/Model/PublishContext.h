#pragma once
// What the model publish needs: the local model (an open document, or its database), the target
// group and the model's name and description, and whether to tell the group. The publish
// replaces modelInfo with the record the service created.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"

#include <QStringList>

#include <memory>
#include <string>

namespace kvo {

class Database;
class KvoDocument;

struct PublishContext
{
    // The open document of the model, or null; set by whoever fills the context.
    KvoDocument* document;
    std::shared_ptr<Database> database;
    AccessInfo accessInfo;
    std::wstring databasePath;
    ModelInfo modelInfo;
    // Set by whoever fills the context.
    bool sendNotification;
    // Proposals (branches) to publish besides "master".
    QStringList proposals;
};

} // namespace kvo
