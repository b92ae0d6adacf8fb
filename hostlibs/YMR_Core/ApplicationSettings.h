#pragma once
// The host application's user settings, as the plug-ins read them. The host attaches its own
// settings object when it starts and detaches it before it goes; until then every read gives
// its default. Reads and writes may come from any thread (one lock around the object).

#include <QString>
#include <QVariant>

class QSettings;

namespace kvo {

class ApplicationSettings
{
public:
    // settings is not owned and must stay alive until Detach; null detaches.
    static void Attach(QSettings* settings);
    static void Detach() { Attach(nullptr); }
    // The value of a key, or fallback when no settings are attached or the key is missing.
    static QVariant Value(const QString& key, const QVariant& fallback = QVariant());
    static bool Bool(const QString& key, bool fallback) { return Value(key, fallback).toBool(); }

private:
    ApplicationSettings() = delete;
};

} // namespace kvo
