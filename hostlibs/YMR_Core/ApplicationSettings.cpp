/*
 * Answers settings reads from whichever object is attached at that moment, holding one mutex
 * through the whole lookup so that a detach waits for a running read.
 */
#include "YMR_Core/ApplicationSettings.h"

#include <QSettings>

#include <mutex>

namespace kvo {

namespace {
std::mutex settingsMutex;
QSettings* attached = nullptr;
} // namespace

void ApplicationSettings::Attach(QSettings* settings)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    attached = settings;
}

QVariant ApplicationSettings::Value(const QString& key, const QVariant& fallback)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return attached ? attached->value(key, fallback) : fallback;
}

} // namespace kvo
