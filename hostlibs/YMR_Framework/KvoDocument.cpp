#include "YMR_Framework/KvoDocument.h"

namespace kvo {

KvoDocument::KvoDocument(const QString& modelName, const QString& filePath, QObject* parent)
    : QObject(parent), m_modelName(modelName), m_filePath(filePath)
{
}

KvoDocument::~KvoDocument() = default;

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
