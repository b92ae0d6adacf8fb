#pragma once
// Names of branches, proposals and tags that come from the service or the user, checked before
// they reach git: git's own rules for a reference name, and never a name that git could read as an
// option. Every git call that takes such a name checks it and passes it after "--" where the
// command allows.

#include <QString>

namespace kvo {

class RefName
{
public:
    // True for a usable short branch or tag name: not empty, at most 200 characters, no leading
    // "-", no "..", "@{", "//", no control character, blank, "~", "^", ":", "?", "*", "[" or "\",
    // no part that starts with "." or ends with ".lock", not ending with "/" or ".", not "@" or
    // "HEAD".
    static bool IsValid(const QString& name);
    // A remote-tracking name "<remote>/<branch>" whose two parts are valid.
    static bool IsValidRemoteBranch(const QString& name);

private:
    RefName() = delete;
};

} // namespace kvo
