#pragma once
// Keeps GDAL/OGR off the network while it opens or reads a source that the caller did not
// confirm (NetworkConsent). While a blocking sandbox lives on a thread, on that thread:
// - no HTTP request of GDAL's leaves (every fetch fails),
// - no driver that reaches a server opens anything, and no network file system (/vsicurl/ and
//   the cloud stores, whatever the name of the file) answers (OgrNetworkGuards),
// - the XML drivers neither download schemas nor resolve links.
// XML parsing in GDAL never expands external entities, so nothing else reaches outside. Judged
// by what happens, not by the text of the path: a local VRT that points at a server is refused
// when it is read.
//
// A sandbox that allows the network may carry HTTP credentials ("user:password"), which GDAL
// then sends with its requests on this thread: credentials stay out of URLs and so out of
// messages.
//
// Sandboxes nest; the innermost decides. One thread only.

#include <string>
#include <utility>
#include <vector>

namespace fdo {

class OgrSandbox
{
public:
    explicit OgrSandbox(bool allowNetwork, const std::string& httpUserPassword = std::string());
    ~OgrSandbox();
    OgrSandbox(const OgrSandbox&) = delete;
    OgrSandbox& operator=(const OgrSandbox&) = delete;

    // What was refused on this thread while this sandbox lived (the first refusal, such as
    // "the PostgreSQL driver reaches a server"); empty when nothing was.
    std::wstring Refusal() const;

    // True while the innermost sandbox of the calling thread keeps the network away.
    static bool Blocking();
    // Notes a refusal of the guards on the calling thread.
    static void NoteRefusal(const std::wstring& what);

private:
    bool m_blocked;
    bool m_outerBlocked;
    size_t m_firstRefusal;
    std::vector<std::pair<const char*, std::string>> m_saved; // thread-local options to restore
    std::vector<bool> m_hadValue;
};

} // namespace fdo
