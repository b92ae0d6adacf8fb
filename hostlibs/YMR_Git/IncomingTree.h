#pragma once
// The check of a tree that comes from a remote before any of it reaches a model's work tree. A
// model repository holds plain files and folders only, and nothing of the terrain-texture folder
// (which lives in the service's object store). Refused: a symbolic link or a submodule anywhere,
// and any path that is the texture root ("Resources/TerrainTextures"), lies under it, or takes
// the place of one of its folders (a file "Resources").
//
// Thread-safe: each call runs its own git child.

#include <QString>

namespace kvo {

class IncomingTree
{
public:
    // The texture root of a model's files folder, relative to it, without a trailing "/".
    static const char* const TextureRoot;

    // True when the tree of revision (a commit or ref of the repository at workTree) holds nothing
    // refused; otherwise false with why saying which path and why (also when git fails).
    static bool Check(const QString& workTree, const QString& revision, QString& why);
    // Check of only what revision changed against since, a revision that passed the check: the
    // same answer at the cost of the change, not of the whole tree.
    static bool CheckSince(const QString& workTree, const QString& since, const QString& revision,
                           QString& why);
    // The reason a path of mode (git's octal text) is refused; empty when it is accepted.
    static QString Refusal(const QString& mode, const QString& path);

private:
    IncomingTree() = delete;
};

} // namespace kvo
