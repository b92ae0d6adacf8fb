/*
 * Keeps one mutex-guarded map of variables and lays it over a given environment when a child
 * process is to be started. The functions take the same lock for their whole body, so Apply sees
 * one consistent set even while another thread changes it.
 */
#include "YMR_Git/GitEnvironment.h"

#include <QMap>

#include <mutex>

namespace kvo {

namespace {

struct Variables
{
    std::mutex mutex;
    QMap<QString, QString> values;
};

Variables& variables()
{
    // Built on first use, so a call during static initialisation elsewhere finds it ready.
    static Variables instance;
    return instance;
}

} // namespace

void GitEnvironment::Set(const QString& name, const QString& value)
{
    std::lock_guard<std::mutex> lock(variables().mutex);
    variables().values.insert(name, value);
}

void GitEnvironment::Remove(const QString& name)
{
    std::lock_guard<std::mutex> lock(variables().mutex);
    variables().values.remove(name);
}

QString GitEnvironment::Value(const QString& name)
{
    std::lock_guard<std::mutex> lock(variables().mutex);
    return variables().values.value(name);
}

QStringList GitEnvironment::Names()
{
    std::lock_guard<std::mutex> lock(variables().mutex);
    return variables().values.keys();
}

void GitEnvironment::Clear()
{
    std::lock_guard<std::mutex> lock(variables().mutex);
    variables().values.clear();
}

QProcessEnvironment GitEnvironment::Apply(QProcessEnvironment base)
{
    std::lock_guard<std::mutex> lock(variables().mutex);
    for (auto it = variables().values.constBegin(); it != variables().values.constEnd(); ++it) {
        // A variable set here replaces one of the same name in base.
        base.insert(it.key(), it.value());
    }
    return base;
}

} // namespace kvo
