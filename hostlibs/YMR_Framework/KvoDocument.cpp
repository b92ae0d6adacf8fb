#include "YMR_Framework/KvoDocument.h"

#include "YMR_Framework/KvoApplication.h"

namespace kvo {

KvoDocument::KvoDocument(const QString& modelName, const QString& filePath, QObject* parent)
    : QObject(parent), m_modelName(modelName), m_filePath(filePath)
{
}

KvoDocument::~KvoDocument()
{
    // Whoever holds the active model lets go of it before the model goes.
    KvoApplication* app = KvoApplication::Instance();
    if (app && app->GetActiveDocument() == this) {
        app->SetActiveDocument(nullptr);
    }
}

bool KvoDocument::Reload()
{
    if (!m_reload || !m_reload()) {
        return false;
    }
    emit Reloaded();
    return true;
}

bool KvoDocument::Save()
{
    return m_save && m_save();
}

} // namespace kvo
