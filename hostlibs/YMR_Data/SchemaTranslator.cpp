/*
 * Looks a display name up through Qt's translation system, passing it as UTF-8 because
 * QCoreApplication::translate takes byte strings.
 */
#include "YMR_Data/SchemaTranslator.h"

#include <QCoreApplication>
#include <QString>

namespace kvo {

std::wstring SchemaTranslator::Translate(const std::wstring& displayName)
{
    const QByteArray source = QString::fromStdWString(displayName).toUtf8();
    return QCoreApplication::translate("kvo::SchemaTranslator", source.constData()).toStdWString();
}

} // namespace kvo
