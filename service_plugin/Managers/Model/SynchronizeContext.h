#pragma once
// What the model synchronisation needs and fills: the local model, the proposals to publish, and
// the differences the fetch merged.

#include "service_plugin/Frame/MessageHandler.h"

#include <QStringList>

#include <memory>
#include <string>

namespace kvo {

class Database;
class DiffStat;
class KvoDocument;

struct SynchronizeContext
{
    // Set by whoever fills the context. A new context has no document and empty or zero fields.
    KvoDocument* document = nullptr;
    std::shared_ptr<Database> database;
    QString modelName;
    std::wstring databasePath;
    // The proposals whose local updates go up; emptied by the flow for a user who may not publish.
    QStringList publishProposals;
    // The local proposals that have local updates.
    QStringList proposals;
    // Replaced by the flow: what the fetch merged, and the proposals whose push failed.
    std::shared_ptr<DiffStat> diff;
    QStringList failedPushes;
    QString description;
    std::shared_ptr<MessageHandler> messageHandler;
    // The online model.
    int groupId = 0;
    int modelId = 0;
    // Filled by the flow: what it left out and went on without (terrain-texture folders whose
    // names are no plain folder names), one text each, for the user.
    QStringList warnings;
};

} // namespace kvo
