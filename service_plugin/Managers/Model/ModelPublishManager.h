#pragma once
// Puts a local model on the service for the first time: creates the online model in the target
// group, locks it, makes the service the repository's remote "origin", pushes "master" and the
// chosen proposals, uploads the terrain textures, has the service measure the model and tells the
// group. Also disconnects a local model from the service (ResetModelPublishStatus).
//
// A failed publish undoes what this run made and nothing else: the online model it created is
// deleted (with its textures) and the "origin" it added is removed; an online model or an "origin"
// that existed before the run stays. A failure with the service's code 0xC01 is left as it is.
// The undo never changes the result; its own failures are logged.
//
// Held by value in ModelManager, whose delete manager and size refresh the flow uses.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Managers/Model/PublishContext.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QObject>

#include <memory>

namespace kvo {

class Database;
class KvoDocument;
class ModelManager;

class YMR_SERVICE_EXPORT ModelPublishManager : public QObject
{
    Q_OBJECT
public:
    // models: the owner, which outlives this manager.
    explicit ModelPublishManager(ModelManager& models);
    ~ModelPublishManager() override;

    // Runs the publish on a pool thread while this (GUI) thread waits in the host's modal wait;
    // returns when it has ended. Never throws: 0x101 for a null context, 0x102 without a database
    // path and no active document; otherwise the flow's result. With an active document and no
    // path, the document is saved and its pending changes committed first, and the path becomes
    // the document's with the extension ".sqlite". context->modelInfo becomes the created model;
    // after a failure whose undo deleted it, it is the caller's record again.
    ServiceOperationResult PublishModel(PublishContext* context);

    // The model as the service created it. Throws 0xC07 with a text for a name that exists in the
    // group (service code 0x109), a full account (0x806) or any other refusal (its code).
    ModelInfo CreateRemoteModel(const AccessInfo& access, const ModelInfo& model);

    // Removes the repository's "origin" of the document's model (or of database when the document
    // has none). Throws 0xC0A with the reason when that fails; a model without "origin" is no
    // failure.
    void ResetModelPublishStatus(KvoDocument* document, std::shared_ptr<Database> database);

private:
    ServiceOperationResult RunPublishModel(PublishContext* context);
    // Deletes the online model made by this run and the remote it added; reports, never throws.
    void undo(PublishContext& context, const std::shared_ptr<Database>& database, bool modelCreated,
              bool remoteAdded);

    ModelManager& m_models;
};

} // namespace kvo
