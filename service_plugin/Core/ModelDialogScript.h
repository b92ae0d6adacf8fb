#pragma once
// The publish and synchronise steps for scripts through the dialogs a user would use, with the
// script's answers in place of the user's: the model at a path is opened as the host's document
// for the dialog (unless it is the open one), the dialog is filled and its button pressed, and
// message boxes follow the host's rule for runs without a user (logged, questions answered Yes).
// The results have the form of ModelFlowScript's. GUI thread; each call blocks until it has ended.

#include "service_plugin/ServicePluginExport.h"

#include <QString>
#include <QVariantMap>

namespace kvo {

class AccessManager;
class ModelManager;

class YMR_SERVICE_EXPORT ModelDialogScript
{
public:
    // Both must outlive this object.
    ModelDialogScript(AccessManager& access, ModelManager& models);

    // options: group (a group id; required), proposals (the ones ticked besides "master"; default
    // none), notes or description (the publishing notes; default the untouched "<none>"), notify
    // (default true). The model's name is the file's base name, as for an open document.
    // The result has model when code is 0; a group the user may not publish to gives code 0x602
    // with the dialog's error text.
    QVariantMap publishModel(const QString& path, const QVariantMap& options);
    // options: publish (the proposals whose updates go up; default every ticked one), description
    // (default the untouched "<none>"). The result has added, changed and removed.
    QVariantMap synchronizeModel(const QString& path, const QVariantMap& options);

private:
    AccessManager& m_access;
    ModelManager& m_models;
};

} // namespace kvo
