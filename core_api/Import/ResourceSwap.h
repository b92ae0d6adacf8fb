#pragma once
// Puts an import's staged resource folder in the place of the data source's folder after the
// run's commit, so that a crash between the two steps is finished later instead of leaving rows
// that name files nobody put in place. The run writes a marker row in its own transaction
// ("ymr_local_resource_swaps": the folder and a token) and a token file, locked while the run
// lives, into the staged folder. The token file tells which of the two folders holds the new
// resources (the exchange moves it along) and its lock whether the run that staged them is still
// at work; the marker is cleared, and the token file removed, once the new folder is in place.

#include <functional>
#include <set>
#include <string>

namespace fdo {
class DatabaseSqlite;
} // namespace fdo

namespace kvo {
class Database;
} // namespace kvo

namespace kvo::api {

// The steps after the commit at which a test's run may stop as a crash would.
enum class ResourceSwapStep
{
    Committed,
    Exchanged
};

class ResourceSwap
{
public:
    using StepHook = std::function<void(ResourceSwapStep)>;

    ResourceSwap() = default;
    ResourceSwap(const ResourceSwap&) = delete;
    ResourceSwap& operator=(const ResourceSwap&) = delete;
    ~ResourceSwap();

    // Writes the token file into staged (the data source's folder + ".staging"), locked, and the
    // marker into db's open transaction; folder is the data source's folder relative to the files
    // folder of the model (filesPath). False when either cannot be written.
    bool mark(fdo::DatabaseSqlite& db, const std::wstring& filesPath, const std::wstring& folder);
    // After the commit: the staged folder takes the old one's place, the marker is cleared. False
    // when the folders could not be exchanged (the next open or import tries again).
    bool complete(fdo::DatabaseSqlite& db, const StepHook& reached = {});

    // Finishes the swaps that the store's marker rows name and whose runs ended without (their
    // token files are not locked). Gives the folders (relative, as marked) still waiting: their
    // staged folders must not be deleted. writing: the caller holds the store's write transaction
    // and writes the resources again (an import); a staged folder without its token file is then
    // set aside, kept, instead of waiting.
    static std::set<std::wstring> FinishPending(kvo::Database& database, bool writing = false);

private:
    std::wstring m_folder; // relative
    std::wstring m_target; // absolute, no trailing "/"
    std::string m_token;
    int m_fd = -1;
};

} // namespace kvo::api
