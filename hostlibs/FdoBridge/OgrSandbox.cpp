/*
 * Keeps for each thread whether the network is blocked and what was refused, and sets GDAL's
 * thread-local options and HTTP fetch hook to match while an OgrSandbox lives. The constructor
 * saves the outer state and the destructor restores it, so sandboxes must end in the reverse order
 * of their creation, on their own thread. The guards read the state through Blocking() and report
 * through NoteRefusal().
 */
#include "FdoBridge/OgrSandbox.h"

#include "FdoBridge/OgrNetworkGuards.h"
#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/StringUtils.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_http.h>

namespace fdo {

namespace {

struct ThreadState
{
    bool blocked = false;
    int depth = 0;
    std::vector<std::wstring> refusals; // since the outermost sandbox began
};
thread_local ThreadState state;

// GDAL's own ways out of a file it reads: schemas and links it would fetch.
const char* const BlockedOptions[][2] = {
    {"GML_SKIP_RESOLVE_ELEMS", "ALL"}, {"GML_DOWNLOAD_WFS_SCHEMA", "NO"}, {"LIBKML_RESOLVE_STYLE", "NO"},
    {"LIBKML_EXTERNAL_STYLE", "NO"},   {"GDAL_HTTP_MAX_RETRY", "0"},
};

CPLHTTPResult* refuseFetch(const char* url, CSLConstList, GDALProgressFunc, void*, CPLHTTPFetchWriteFunc,
                           void*, void*)
{
    const std::wstring what =
        kvo::NetworkLocation::MaskCredentials(kvo::U2W(url ? url : "")) + L" is on the network";
    OgrSandbox::NoteRefusal(what);
    CPLError(CE_Failure, CPLE_AppDefined, "Network access refused: %s", kvo::W2U(what).c_str());
    // The zeroed structure carries no data and no headers; the status and the text below mark the
    // fetch as failed. GDAL's own allocators are used because GDAL's functions free the result.
    auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    result->nStatus = 1;
    result->pszErrBuf = CPLStrdup("network access refused");
    return result;
}

} // namespace

OgrSandbox::OgrSandbox(bool allowNetwork, const std::string& httpUserPassword)
    : m_blocked(!allowNetwork), m_outerBlocked(state.blocked), m_firstRefusal(state.refusals.size())
{
    InstallOgrNetworkGuards();
    ++state.depth;
    state.blocked = m_blocked;
    const auto set = [this](const char* key, const char* value) {
        const char* before = CPLGetThreadLocalConfigOption(key, nullptr);
        m_saved.emplace_back(key, before ? before : "");
        // An option that was unset must go back to unset, not to an empty text. This flag has the
        // same index as the saved pair.
        m_hadValue.push_back(before != nullptr);
        CPLSetThreadLocalConfigOption(key, value);
    };
    if (m_blocked) {
        CPLHTTPPushFetchCallback(refuseFetch, nullptr);
        for (const auto& option : BlockedOptions) {
            set(option[0], option[1]);
        }
    } else if (!httpUserPassword.empty()) {
        set("GDAL_HTTP_USERPWD", httpUserPassword.c_str());
    }
}

OgrSandbox::~OgrSandbox()
{
    for (size_t i = m_saved.size(); i-- > 0;) {
        CPLSetThreadLocalConfigOption(m_saved[i].first, m_hadValue[i] ? m_saved[i].second.c_str() : nullptr);
    }
    if (m_blocked) {
        CPLHTTPPopFetchCallback();
    }
    state.blocked = m_outerBlocked;
    if (--state.depth == 0) {
        state.refusals.clear();
    }
}

std::wstring OgrSandbox::Refusal() const
{
    // Earlier entries belong to the sandboxes outside: if 2 were noted before this one began, its
    // first refusal is at index 2.
    return state.refusals.size() > m_firstRefusal ? state.refusals[m_firstRefusal] : std::wstring();
}

bool OgrSandbox::Blocking()
{
    return state.blocked;
}

void OgrSandbox::NoteRefusal(const std::wstring& what)
{
    // A source that tries on every feature must not fill the memory with copies.
    if (state.refusals.size() < 64) {
        state.refusals.push_back(what);
    }
}

} // namespace fdo
