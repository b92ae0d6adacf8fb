#pragma once
// The variables that every git child process gets on top of the host's own environment: the
// askpass program and the credentials it hands out, the proxy, the certificate file of a test
// service. They never enter the host process's environment, so no other child (and no crash
// report of the host) sees them, and setting them from any thread is safe.
//
// One process-wide set; all calls may come from any thread. Values may hold passwords: never log
// them (Names() lists what is set).

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kvo {

class GitEnvironment
{
public:
    // Sets or replaces one variable.
    static void Set(const QString& name, const QString& value);
    static void Remove(const QString& name);
    // The value, or null when not set.
    static QString Value(const QString& name);
    // The names that are set, sorted.
    static QStringList Names();
    // Removes every variable.
    static void Clear();

    // base with the variables applied (the git library starts its children with this).
    static QProcessEnvironment Apply(QProcessEnvironment base = QProcessEnvironment::systemEnvironment());

private:
    GitEnvironment() = delete;
};

} // namespace kvo
