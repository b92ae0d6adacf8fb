/*
 * Splits an author text into name and mail, refuses characters that would break git's identity
 * line, and passes the pair to git as environment variables.
 */
#include "YMR_Git/GitIdentity.h"

#include <QRegularExpression>

namespace kvo {

namespace {

bool isClean(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            return false;
        }
    }
    return true;
}

} // namespace

QProcessEnvironment GitIdentity::Environment() const
{
    // Starts empty, so GitProcess::Run, given this as extra, overrides just these four variables
    // in the child's environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("GIT_AUTHOR_NAME"), name);
    env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), email);
    env.insert(QStringLiteral("GIT_COMMITTER_NAME"), name);
    env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), email);
    return env;
}

GitIdentity GitIdentity::Parse(const QString& text)
{
    QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) {
        t = t.mid(1, t.size() - 2).trimmed();
    }
    static const QRegularExpression form(QStringLiteral("^(.*?)\\s*<([^<>]*)>$"));
    GitIdentity identity;
    const QRegularExpressionMatch m = form.match(t);
    // Without a match the whole text is the name: "Ann" gets an empty mail, while "Ann <x" keeps
    // its bracket and isClean refuses it below.
    const QString name = m.hasMatch() ? m.captured(1).trimmed() : t;
    const QString email = m.hasMatch() ? m.captured(2).trimmed() : QString();
    // identity is still unset here, so the caller sees IsValid() false.
    if (name.isEmpty() || !isClean(name) || !isClean(email)) {
        return identity;
    }
    identity.name = name;
    identity.email = email;
    return identity;
}

} // namespace kvo
