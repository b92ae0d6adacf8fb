/*
 * Puts wrappers in front of GDAL's server-reaching drivers and its remote virtual file systems,
 * and lets each wrapper consult OgrSandbox::Blocking() at call time. On an unblocked thread the
 * call goes to the original function or handler; a refused call is noted with the sandbox, raised
 * as a GDAL error and answered with a failure value. The originals live on in a map for drivers
 * and inside the wrapper for file systems. The hooks are process-wide while the decision is per
 * thread, so installing them changes nothing for threads without a blocking sandbox.
 */
#include "FdoBridge/OgrNetworkGuards.h"

#include "FdoBridge/OgrSandbox.h"
#include "YMR_Core/NetworkLocation.h"
#include "YMR_Core/StringUtils.h"

#include <cpl_vsi_virtual.h>
#include <gdal_priv.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace fdo {

namespace {

// Drivers that reach servers although they name no connection prefix.
const char* const kServerDrivers[] = {"WMS", "WCS", "WMTS", "HTTP", "OGCAPI"};

// The open functions a driver had before guardDrivers replaced them. One of the two may be null,
// but not both: a driver with neither is skipped before an entry is made.
struct OriginalOpen
{
    GDALDataset* (*open)(GDALOpenInfo*) = nullptr;
    GDALDataset* (*openWithDriver)(GDALDriver*, GDALOpenInfo*) = nullptr;
};

// Written once while the guards are installed, read only afterwards.
std::map<GDALDriver*, OriginalOpen>& originals()
{
    static std::map<GDALDriver*, OriginalOpen> map;
    return map;
}

// A server driver on a blocked thread takes nothing: what it recognises is refused with a reason,
// anything else is left to the other drivers.
GDALDataset* guardedOpen(GDALDriver* driver, GDALOpenInfo* info)
{
    // guardDrivers stores the entry before it puts guardedOpen on the driver, so at() finds it; a
    // driver given this function by other means would make at() throw.
    const OriginalOpen& original = originals().at(driver);
    if (!OgrSandbox::Blocking()) {
        return original.open ? original.open(info) : original.openWithDriver(driver, info);
    }
    const char* prefix = driver->GetMetadataItem(GDAL_DMD_CONNECTION_PREFIX);
    // The driver's own identify functions are asked first, then the name is compared with the
    // prefix, ignoring case: with the prefix "PG:" the name "pg:dbname=x" counts. GDAL's identify
    // functions may answer -1 for "cannot tell"; that is not FALSE, so a doubtful source is
    // refused with a reason too.
    const bool recognised = (driver->pfnIdentify && driver->pfnIdentify(info) != FALSE) ||
                            (driver->pfnIdentifyEx && driver->pfnIdentifyEx(driver, info) != FALSE) ||
                            (prefix && STARTS_WITH_CI(info->pszFilename, prefix));
    if (recognised) {
        const std::wstring what = L"the " + kvo::U2W(driver->GetDescription()) + L" driver reaches a server";
        OgrSandbox::NoteRefusal(what);
        CPLError(CE_Failure, CPLE_AppDefined, "Network access refused: %s", kvo::W2U(what).c_str());
    }
    // Null without an error means that the source is not this driver's; the error raised above is
    // what tells a refusal from that.
    return nullptr;
}

// Moves each server driver onto guardedOpen. This must run only once: a second pass would save
// guardedOpen itself as the original, and an open on an unblocked thread would then call itself
// without end.
void guardDrivers()
{
    GDALDriverManager* manager = GetGDALDriverManager();
    const std::set<std::string> named(std::begin(kServerDrivers), std::end(kServerDrivers));
    for (int i = 0; i < manager->GetDriverCount(); ++i) {
        GDALDriver* driver = manager->GetDriver(i);
        const bool server =
            driver->GetMetadataItem(GDAL_DMD_CONNECTION_PREFIX) || named.count(driver->GetDescription());
        if (!server || (!driver->pfnOpen && !driver->pfnOpenWithDriverArg)) {
            continue;
        }
        OriginalOpen& original = originals()[driver];
        original.open = driver->pfnOpen;
        original.openWithDriver = driver->pfnOpenWithDriverArg;
        // pfnOpen receives only the open info, so one function shared by many drivers could not
        // tell which of them was called. pfnOpenWithDriverArg also passes the driver, which is the
        // key into originals(). pfnOpen is cleared so that GDAL does not take the unguarded way.
        driver->pfnOpen = nullptr;
        driver->pfnOpenWithDriverArg = guardedOpen;
    }
}

// A network file system that refuses every call on a blocked thread and passes every call on
// otherwise. GDAL's file manager keeps both for the life of the process.
class GuardedFileSystem : public VSIFilesystemHandler
{
public:
    // The inner handler must not be null, because the forwarding methods use it unchecked, and it
    // must live as long as this object.
    explicit GuardedFileSystem(VSIFilesystemHandler* inner) : m_inner(inner) {}

    VSIVirtualHandle* Open(const char* name, const char* access, bool setError, CSLConstList options) override
    {
        // refuse() comes first, so a refused call never reaches the inner handler. Each method
        // answers with the failure its callers already test for: null for handles and lists, -1
        // for status codes, false for success flags.
        return refuse(name) ? nullptr : m_inner->Open(name, access, setError, options);
    }
    int Stat(const char* name, VSIStatBufL* buffer, int flags) override
    {
        return refuse(name) ? -1 : m_inner->Stat(name, buffer, flags);
    }
    int Unlink(const char* name) override { return refuse(name) ? -1 : m_inner->Unlink(name); }
    int* UnlinkBatch(CSLConstList names) override
    {
        // The first name stands for the whole batch: refusal depends on the thread and not on the
        // name, which only goes into the message. A null or empty list is reported with an empty
        // name.
        return refuse(names && names[0] ? names[0] : "") ? nullptr : m_inner->UnlinkBatch(names);
    }
    int Mkdir(const char* name, long mode) override { return refuse(name) ? -1 : m_inner->Mkdir(name, mode); }
    int Rmdir(const char* name) override { return refuse(name) ? -1 : m_inner->Rmdir(name); }
    int RmdirRecursive(const char* name) override
    {
        return refuse(name) ? -1 : m_inner->RmdirRecursive(name);
    }
    char** ReadDir(const char* name) override { return refuse(name) ? nullptr : m_inner->ReadDir(name); }
    char** ReadDirEx(const char* name, int maxFiles) override
    {
        return refuse(name) ? nullptr : m_inner->ReadDirEx(name, maxFiles);
    }
    char** SiblingFiles(const char* name) override
    {
        return refuse(name) ? nullptr : m_inner->SiblingFiles(name);
    }
    int Rename(const char* from, const char* to) override
    {
        return refuse(from) ? -1 : m_inner->Rename(from, to);
    }
    int IsCaseSensitive(const char* name) override { return m_inner->IsCaseSensitive(name); }
    GIntBig GetDiskFreeSpace(const char* name) override
    {
        return refuse(name) ? -1 : m_inner->GetDiskFreeSpace(name);
    }
    int SupportsSparseFiles(const char* name) override { return m_inner->SupportsSparseFiles(name); }
    int HasOptimizedReadMultiRange(const char* name) override
    {
        return m_inner->HasOptimizedReadMultiRange(name);
    }
    const char* GetActualURL(const char* name) override { return m_inner->GetActualURL(name); }
    const char* GetOptions() override { return m_inner->GetOptions(); }
    char* GetSignedURL(const char* name, CSLConstList options) override
    {
        return refuse(name) ? nullptr : m_inner->GetSignedURL(name, options);
    }
    bool Sync(const char* source, const char* target, const char* const* options, GDALProgressFunc progress,
              void* progressData, char*** outputs) override
    {
        return !refuse(source) && m_inner->Sync(source, target, options, progress, progressData, outputs);
    }
    VSIDIR* OpenDir(const char* name, int depth, const char* const* options) override
    {
        return refuse(name) ? nullptr : m_inner->OpenDir(name, depth, options);
    }
    char** GetFileMetadata(const char* name, const char* domain, CSLConstList options) override
    {
        return refuse(name) ? nullptr : m_inner->GetFileMetadata(name, domain, options);
    }
    bool SetFileMetadata(const char* name, CSLConstList metadata, const char* domain,
                         CSLConstList options) override
    {
        return !refuse(name) && m_inner->SetFileMetadata(name, metadata, domain, options);
    }
    bool AbortPendingUploads(const char* name) override
    {
        return !refuse(name) && m_inner->AbortPendingUploads(name);
    }
    std::string GetStreamingFilename(const std::string& name) const override
    {
        return m_inner->GetStreamingFilename(name);
    }
    bool IsLocal(const char* name) override { return m_inner->IsLocal(name); }
    bool SupportsSequentialWrite(const char* name, bool allowTemp) override
    {
        return m_inner->SupportsSequentialWrite(name, allowTemp);
    }
    bool SupportsRandomWrite(const char* name, bool allowTemp) override
    {
        return m_inner->SupportsRandomWrite(name, allowTemp);
    }
    bool SupportsRead(const char* name) override { return m_inner->SupportsRead(name); }

private:
    // The one decision behind the checked methods. True means that the refusal is already noted
    // and reported, and that the caller has only to return its failure value.
    static bool refuse(const char* name)
    {
        if (!OgrSandbox::Blocking()) {
            return false;
        }
        const std::wstring what =
            kvo::NetworkLocation::MaskCredentials(kvo::U2W(name ? name : "")) + L" is on the network";
        OgrSandbox::NoteRefusal(what);
        CPLError(CE_Failure, CPLE_AppDefined, "Network access refused: %s", kvo::W2U(what).c_str());
        // Set last, so that the calls above cannot overwrite the reason that C-style callers read
        // from errno.
        errno = EACCES;
        return true;
    }

    VSIFilesystemHandler* m_inner;
};

void guardFileSystems()
{
    // The returned list is this function's own copy, freed below, so handlers can be replaced
    // while the loop walks it.
    char** prefixes = VSIFileManager::GetPrefixes();
    for (int i = 0; prefixes && prefixes[i]; ++i) {
        // The one rule of remote locations says which of GDAL's file systems may reach a server.
        if (kvo::NetworkLocation::IsRemote(kvo::U2W(prefixes[i]))) {
            // The current handler is fetched before InstallHandler runs; after it, the same lookup
            // would return the wrapper. Handlers under other prefixes stay as they are.
            VSIFileManager::InstallHandler(prefixes[i],
                                           new GuardedFileSystem(VSIFileManager::GetHandler(prefixes[i])));
        }
    }
    CSLDestroy(prefixes);
}

} // namespace

void InstallOgrNetworkGuards()
{
    static std::once_flag installed;
    // A second thread waits here until the first has finished, so no sandbox starts with the
    // guards half installed.
    std::call_once(installed, [] {
        // Must come first: guardDrivers walks the drivers registered so far, and one added later
        // would keep its own open function.
        GDALAllRegister();
        guardDrivers();
        guardFileSystems();
    });
}

} // namespace fdo
