/*
 * Turns the view's stored sky path into a cleaned absolute one at each call, so a changed resource
 * folder takes effect.
 */
#include "YMR_Framework/KvoView.h"

#include "YMR_Framework/KvoApplication.h"

#include <QDir>

namespace kvo {

std::wstring KvoView::getAbsoluteSkyPath() const
{
    if (m_skyPath.empty()) {
        return {};
    }
    const QString path = QString::fromStdWString(m_skyPath);
    if (QDir::isAbsolutePath(path)) {
        return QDir::cleanPath(path).toStdWString();
    }
    const KvoApplication* app = KvoApplication::Instance();
    const QString base = app ? app->GetResourceFolder() : QString();
    // With the folder "/res", "sky/../day.dds" becomes "/res/day.dds".
    return QDir::cleanPath(QDir(base).absoluteFilePath(path)).toStdWString();
}

} // namespace kvo
