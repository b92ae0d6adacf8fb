#pragma once
// The files that differ between two commits of a repository, with the object ids of both
// versions, and the contents of objects by id. Internal to the git layer.

#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <vector>

namespace kvo {

struct TreeChange
{
    // 'A' added, 'M' changed, 'D' removed (type changes count as 'M').
    char status = 'M';
    // Relative to the repository root.
    std::string path;
    // Object ids; empty for the side where the file does not exist.
    std::string oldId;
    std::string newId;
    // git's octal mode of the new version ("100644", "120000", ...); "000000" when removed.
    std::string newMode;
};

class TreeDiff
{
public:
    // The id of git's empty tree: the "from" of a repository's first commit.
    static const char* EmptyTree() { return "4b825dc642cb6eb9a060e54bf8d69288fbee4904"; }

    // Changes from one commit (or tree) to another, limited to the paths (all when empty), in
    // path order. The last whole diff between two object ids is kept (one per process) and
    // answers the next request for those two ids, also one limited to literal paths: a fetch's
    // check of what arrived and the merge that takes it ask for the same diff. Thread-safe.
    static bool Changes(const QString& repository, const QString& from, const QString& to,
                        const QStringList& paths, std::vector<TreeChange>& changes, QString& error);
    // The contents of the objects; false when one cannot be read.
    static bool ReadObjects(const QString& repository, const std::vector<std::string>& ids,
                            std::unordered_map<std::string, std::string>& contents, QString& error);

    // One answer of "git cat-file --batch": the object a request named, or none (missing).
    struct Object
    {
        bool missing = true;
        std::string id;
        std::string type;
        std::string content;
    };
    // The objects that the requests (ids, or revisions such as "<commit>:<folder>") name, in
    // their order, read in one git run; a request that names nothing gives a missing object.
    // False when git fails or answers otherwise.
    static bool Read(const QString& repository, const std::vector<std::string>& requests,
                     std::vector<Object>& objects, QString& error);
    // Reads the requests now and keeps what they name (one set per process, replaced by the next)
    // for the next Read in the repository whose requests it all holds; that Read takes it. A
    // fetch reads the rows it brought while git still checks the pack, and the merge that takes
    // them finds them read. Objects and "<commit>:<path>" never change, so a kept answer is the
    // one git would give.
    static void Prefetch(const QString& repository, const std::vector<std::string>& requests);

private:
    TreeDiff() = delete;
};

} // namespace kvo
