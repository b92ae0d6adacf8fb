#pragma once
// The author and committer of a commit, and how an author text given by a caller becomes one.

#include <QProcessEnvironment>
#include <QString>

namespace kvo {

struct GitIdentity
{
    QString name;
    QString email;

    bool IsValid() const { return !name.isEmpty(); }
    // GIT_AUTHOR_* and GIT_COMMITTER_* set to this identity.
    QProcessEnvironment Environment() const;

    // Reads "Name <mail>", also wrapped in one pair of double quotes (the form the push passes),
    // with blanks around the parts. An invalid identity when the text has no name, or when a part
    // holds a line break, another control character or an angle bracket of its own.
    static GitIdentity Parse(const QString& text);
};

} // namespace kvo
