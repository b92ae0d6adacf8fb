/*
 * Carries out one narrow kind of git push in process: a new commit on an existing branch that
 * keeps its parent's tree, optionally with a new annotated tag on it. ReceiveEmptyCommit checks
 * request, objects, repository and refs in turn and returns nullopt as soon as something does not
 * fit. It then takes lock files, reads the refs again, writes the objects and renames the locks
 * into place, objects first so that no ref names one that is missing. A nullopt means that no ref
 * was moved, though loose objects may have been written.
 */
#include "nimbra_local/Content/EmptyCommitReceive.h"

#include "nimbra_local/Content/GitFiles.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace nimbra {

namespace {

// In a push, this as the old id means the ref is to be created, and as the new id that it is to be
// deleted.
const std::string kNoId(40, '0');

// Lets settings be compared as plain text whatever their case, indentation or CRLF ending. A line
// of spaces and tabs gives an empty string.
std::string trimmedLower(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t\r");
    std::string text = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The configuration the service gives its repositories and nothing else (the mark of a repository
// checked at every push among it): any other setting may change what git does with a push.
bool plainConfiguration(const std::string& repository)
{
    // Compared as whole lines, so another spelling of the same setting, such as "bare=true"
    // without spaces, is refused as well.
    static const std::set<std::string> allowed = {"core.repositoryformatversion = 0",
                                                  "core.filemode = true",
                                                  "core.filemode = false",
                                                  "core.bare = true",
                                                  "receive.denynonfastforwards = true",
                                                  "receive.denydeletes = true",
                                                  "nimbra.everypushchecked = true"};
    std::ifstream in(repository + "/config");
    std::string section;
    bool bare = false;
    bool marked = false;
    for (std::string line; std::getline(in, line);) {
        line = trimmedLower(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            section = line;
            if (section != "[core]" && section != "[receive]" && section != "[nimbra]") {
                return false;
            }
            continue;
        }
        // Section "[core]" and line "bare = true" give "core.bare = true".
        const std::string setting = section.substr(1, section.size() - 2) + "." + line;
        if (section.empty() || !allowed.count(setting)) {
            return false;
        }
        bare = bare || setting == "core.bare = true";
        marked = marked || setting == "nimbra.everypushchecked = true";
    }
    // A file that did not open, or broke off on a read error, has not reached eof and is refused.
    return in.eof() && bare && marked;
}

// The commit's header lines (up to its first empty line).
std::vector<std::string> headerLines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < content.size()) {
        const size_t end = content.find('\n', at);
        // A last line without its newline is not counted as a header line.
        if (end == std::string::npos || end == at) {
            break;
        }
        lines.push_back(content.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Whether a new ref of that name can be made beside the existing ones: none of them is it, lies
// under it or above it.
bool freeRefName(const std::map<std::string, std::string>& refs, const std::string& name)
{
    for (const auto& [existing, id] : refs) {
        // The map's names lack "refs/". Refs can be files, and a path cannot be file and folder at
        // once, so refs/tags/a rules out refs/tags/a/b. The added slash keeps v1 and v10 from
        // clashing.
        const std::string full = "refs/" + existing;
        if (full == name || full.rfind(name + "/", 0) == 0 || name.rfind(full + "/", 0) == 0) {
            return false;
        }
    }
    return true;
}

// The refs exactly as the push expects them: the branch at its old commit, the tag not there.
bool refsAsExpected(const std::string& repository, const GitPushRequest::Update& branch,
                    const GitPushRequest::Update* tag)
{
    const auto refs = gitfiles::ReadRefs(repository, "");
    if (!refs) {
        return false;
    }
    // Dropping the 5 characters of "refs/" turns refs/heads/main into the map's heads/main.
    const auto head = refs->find(branch.ref.substr(5));
    return head != refs->end() && head->second == branch.oldId && (!tag || freeRefName(*refs, tag->ref));
}

// git's ref lock: the ref's ".lock" file, made only when no one holds it.
class RefLock
{
public:
    RefLock(const std::string& repository, const std::string& ref) : m_path(repository + "/" + ref)
    {
        // The folder can be missing when a ref is packed or its name is new. An error here is not
        // looked at, since the open below then fails and Held is false.
        std::error_code ec;
        fs::create_directories(fs::path(m_path).parent_path(), ec);
        m_fd = ::open((m_path + ".lock").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    ~RefLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        // Only a lock this object made and has not yet renamed is removed; without the test, a
        // lock held by someone else would be deleted.
        if (m_fd >= 0 || m_written) {
            ::unlink((m_path + ".lock").c_str());
        }
    }
    RefLock(const RefLock&) = delete;
    RefLock& operator=(const RefLock&) = delete;

    bool Held() const { return m_fd >= 0; }
    bool Write(const std::string& id)
    {
        // The file is closed before the rename, so an error that shows only on close is caught
        // while the ref is still unmoved. Held is false from here on, and m_written takes over the
        // duty to clean up.
        const std::string text = id + "\n";
        const bool written = ::write(m_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        m_written = true;
        return written && closed;
    }
    // Moves the written lock into place: the ref now holds the new id.
    bool Commit()
    {
        // The rename replaces the ref in one step, so a reader sees the old id or the new one. If
        // it fails, the destructor still removes the lock.
        const bool moved = std::rename((m_path + ".lock").c_str(), m_path.c_str()) == 0;
        m_written = !moved;
        return moved;
    }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_written = false;
};

} // namespace

std::optional<std::string> CommitTree(const std::string& commit)
{
    // "tree " takes 5 bytes and the id 40, so the newline sits at index 45 and 46 bytes are the
    // least that will do.
    if (commit.size() < 46 || commit.compare(0, 5, "tree ") != 0 || commit[45] != '\n') {
        return std::nullopt;
    }
    const std::string tree = commit.substr(5, 40);
    if (tree.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    return tree;
}

std::optional<std::string> ReceiveEmptyCommit(const std::string& repository, const GitPushRequest& push,
                                              const CommitTreeLookup& treeOf)
{
    // The answer without a side band, as receive-pack gives it to a report-status client.
    bool reportStatus = false;
    // A capability outside these three could ask for another form of answer, as side-band-64k
    // does, so it turns the push away.
    for (const std::string& capability : push.capabilities) {
        if (capability == "report-status") {
            reportStatus = true;
        } else if (capability != "object-format=sha1" && capability.rfind("agent=", 0) != 0) {
            return std::nullopt;
        }
    }
    // Each update must bring exactly one object. A lightweight tag has none of its own, so a push
    // with one is refused here.
    if (!reportStatus || push.updates.empty() || push.updates.size() > 2 ||
        push.objects.size() != push.updates.size()) {
        return std::nullopt;
    }
    // The order matters: a push that lists the tag before the branch does not pass.
    const GitPushRequest::Update& branch = push.updates[0];
    const GitPushRequest::Update* tag = push.updates.size() == 2 ? &push.updates[1] : nullptr;
    if (branch.ref.rfind("refs/heads/", 0) != 0 || !gitfiles::IsValidRefName(branch.ref) ||
        branch.oldId == kNoId || branch.newId == kNoId || branch.oldId == branch.newId) {
        return std::nullopt;
    }
    if (tag && (tag->ref.rfind("refs/tags/", 0) != 0 || !gitfiles::IsValidRefName(tag->ref) ||
                tag->oldId != kNoId || tag->newId == kNoId)) {
        return std::nullopt;
    }
    const GitPushRequest::Object* commit = nullptr;
    const GitPushRequest::Object* tagObject = nullptr;
    // Each object must fill a place that is still free, so a duplicate or an unrelated object ends
    // the attempt.
    for (const GitPushRequest::Object& object : push.objects) {
        if (object.type == "commit" && object.id == branch.newId && !commit) {
            commit = &object;
        } else if (tag && object.type == "tag" && object.id == tag->newId && !tagObject) {
            tagObject = &object;
        } else {
            return std::nullopt;
        }
    }
    if (!commit || (tag && !tagObject)) {
        return std::nullopt;
    }
    // One parent, the branch's head, and the head's tree: the commit changes nothing.
    const std::vector<std::string> header = headerLines(commit->content);
    const std::optional<std::string> tree = CommitTree(commit->content);
    if (!tree || header.size() < 2 || header[1] != "parent " + branch.oldId ||
        (header.size() > 2 && header[2].rfind("parent ", 0) == 0)) {
        return std::nullopt;
    }
    if (tagObject) {
        const std::vector<std::string> tagHeader = headerLines(tagObject->content);
        if (tagHeader.size() < 2 || tagHeader[0] != "object " + commit->id || tagHeader[1] != "type commit") {
            return std::nullopt;
        }
    }
    // Borrowed objects, a shallow history or a reflog for these refs need work that is not done
    // here. The error code is tested after each lookup, so a lookup that fails also refuses.
    std::error_code ec;
    if (!plainConfiguration(repository) || fs::exists(repository + "/objects/info/alternates", ec) || ec ||
        fs::exists(repository + "/shallow", ec) || ec || fs::exists(repository + "/logs/" + branch.ref, ec) ||
        ec || (tag && (fs::exists(repository + "/logs/" + tag->ref, ec) || ec))) {
        return std::nullopt;
    }
    // This first look takes no lock, so a push that does not fit is refused before anything is
    // created in the repository.
    if (!refsAsExpected(repository, branch, tag) || treeOf(branch.oldId) != tree) {
        return std::nullopt;
    }

    // Under git's locks: the refs are read again, the objects written, the refs moved.
    RefLock branchLock(repository, branch.ref);
    std::optional<RefLock> tagLock;
    if (tag) {
        tagLock.emplace(repository, tag->ref);
    }
    // The operands run from left to right, and that is the order of the work. The refs are read
    // again because another push may have moved them before the locks were held. Both lock files
    // are filled before the branch moves, so a failed write leaves both refs as they were, and the
    // destructors remove the locks.
    if (!branchLock.Held() || (tagLock && !tagLock->Held()) || !refsAsExpected(repository, branch, tag) ||
        !gitfiles::WriteLooseObject(repository, "commit", commit->content) ||
        (tagObject && !gitfiles::WriteLooseObject(repository, "tag", tagObject->content)) ||
        !branchLock.Write(branch.newId) || (tagLock && !tagLock->Write(tag->newId)) || !branchLock.Commit()) {
        return std::nullopt;
    }
    std::string answer = gitfiles::PktLine("unpack ok\n") + gitfiles::PktLine("ok " + branch.ref + "\n");
    // The branch has moved by now, so nullopt would wrongly say that nothing happened; a tag that
    // cannot be moved is reported in the answer instead.
    if (tag) {
        // As receive-pack reports a ref it could not move after others moved.
        answer += gitfiles::PktLine(tagLock->Commit() ? "ok " + tag->ref + "\n"
                                                      : "ng " + tag->ref + " failed to update ref\n");
    }
    // "0000" is the flush packet that ends the report.
    return answer + "0000";
}

} // namespace nimbra
