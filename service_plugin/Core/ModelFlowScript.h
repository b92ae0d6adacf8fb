#pragma once
// The model flows for scripts: publish a local model, list a group's online models and a model's
// proposals, download, synchronise and delete an online model, without dialogs. Each call fills
// the flow's context from script values and returns what the flow reported; the script object
// "service" (ServiceScript) hands them on.
//
// Online models travel as maps {account, group, id, name, description, diskUsage}: account is the
// account id, group and id the group and model ids. A flow's outcome is a map with code (0 for
// success) and message, plus what the flow made; a flow that fails is no exception. Arguments
// that name nothing usable (no such account or model file, a missing id) throw ServiceException
// 0x101 or 0x102 before anything is sent. GUI thread; each flow blocks until it has ended.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace kvo {

class AccessManager;
class ModelManager;

class YMR_SERVICE_EXPORT ModelFlowScript
{
public:
    // Both must outlive this object.
    ModelFlowScript(AccessManager& access, ModelManager& models);

    // Publishes the model database at path into options.group (a group id) of options.account
    // (an account id or name; the user's first account when absent). options: name (default the
    // file's base name), description, proposals (branches published besides "master"; default
    // every local branch), notify (tell the group; default true). The result has model: the
    // online model, when code is 0.
    QVariantMap publishModel(const QString& path, const QVariantMap& options);
    // The online models of where.group (a group id) of where.account (an account id or name; the
    // user's first account when absent), in the service's order.
    QVariantList groupModels(const QVariantMap& where);
    // The proposals of an online model (a model map, or the path of a local copy): {name, sha1,
    // modified (ISO 8601, UTC)}.
    QVariantList modelProposals(const QVariant& model);
    // Downloads an online model into folder as "<name>.sqlite" with "<name>.files" (name, or the
    // model's name when empty, made a plain file name). The result has path: the database, and
    // warnings: what the download left out (texts for the user).
    QVariantMap downloadModel(const QVariantMap& model, const QString& folder, const QString& name);
    // Synchronises the local copy at path with its online model. options: publish (the proposals
    // whose local changes go up; default "master" and every other local branch), description (the
    // message of the push), name (of the model in the group's notification; default the file's
    // base name). The result has added, changed and removed (rows the merge brought in),
    // failedPushes and warnings (what the synchronisation left out, texts for the user).
    QVariantMap synchronizeModel(const QString& path, const QVariantMap& options);
    // Deletes an online model with its textures; notify tells the group.
    QVariantMap deleteModel(const QVariantMap& model, bool notify);

private:
    // The access of an account (id or name; the first one when empty) with the group set.
    AccessInfo accountAccess(const QString& account, int group) const;
    // The access and record of a model map.
    AccessInfo modelAccess(const QVariantMap& model, ModelInfo& info) const;

    AccessManager& m_access;
    ModelManager& m_models;
};

} // namespace kvo
