#pragma once
// Brings a published model into step with its online copy: fetches and merges every proposal,
// brings the terrain-texture folders into step with the object store in both directions (a read
// lock for the comparison, a second lock only when something differs), pushes the proposals the
// user chose, refreshes the model's size and tells the model's group.
//
// Permission decides the direction: a user below "Author" only receives (downloads and local
// clean-up); nothing is uploaded, deleted online, pushed or announced for them, and a full
// account never stops them. When such a user asked to send proposals that hold local updates,
// the flow receives everything and then fails with 0x602 (the updates stay local). Marking commits on fetched
// proposals that are not published leave the repository on the branch it was on.
//
// SynchronizeModel runs the flow on a worker thread while the calling (GUI) thread waits in the
// host's modal wait; the flow reports every failure through the result (code and message), never
// as an exception. Nothing is rolled back: merged changes, transferred files and a completed push
// stay when a later step fails. No state: one object may serve any number of calls.

#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/ServiceOperationResult.h"

#include <QObject>

namespace kvo {

class ModelManager;
struct SynchronizeContext;

class YMR_SERVICE_EXPORT ModelSynchronizeManager : public QObject
{
    Q_OBJECT
public:
    // models: the owner whose account lookup, lock and texture managers and notifications the
    // flow uses; without one the flow fails with "The service is not loaded.".
    explicit ModelSynchronizeManager(ModelManager* models = nullptr);
    ~ModelSynchronizeManager() override;

    // A null context throws ServiceException 0x101. The caller owns the context and keeps it
    // alive during the call; the flow writes its publish list (emptied for a user who may not
    // publish), change statistics and failed pushes.
    ServiceOperationResult SynchronizeModel(SynchronizeContext* context);

private:
    ServiceOperationResult RunSynchronizeModel(SynchronizeContext* context);

    ModelManager* m_models;
};

} // namespace kvo
