#pragma once
// What the model synchronisation needs and fills: the local model, the proposals to publish, and
// the differences the fetch merged.

#include "service_plugin/Core/MessageHandler.h"

#include <QList>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <string>

namespace kvo {

class Database;
class DiffStat;
class KvoDocument;

struct SynchronizeContext
{
    // Set by whoever fills the context.
    KvoDocument* document;
    std::shared_ptr<Database> database;
    QString modelName;
    std::wstring databasePath;
    QStringList publishProposals;
    QStringList proposals;
    std::shared_ptr<DiffStat> diff;
    QList<QVariant> otherList;
    QString description;
    std::shared_ptr<MessageHandler> messageHandler;
    // Set by whoever fills the context.
    int groupId;
    int modelId;
};

} // namespace kvo
