#pragma once
// Copies the resources that the tiles of a scenario package refer to into the package, once each,
// converted for the viewers: textures to ".dds" (web) and ".pvr" (mobile, PVRTC 4 bpp) files named
// "<relative path without extension>.rgb" or ".rgba" (opaque or not; the viewer adds the container
// extension), ".sff" models rewritten with their textures converted the same way. The tile
// serialiser calls visit for every resource path; visit replaces the path by the package-relative
// path of the converted copy.
//
// visit reads only files inside the resolver's folders and the resource libraries the user has
// listed (setResourceLibraries; the setting ResourceLibrariesKey): the paths come from the model's
// data, which other members write, and a file elsewhere would be any file of the user's,
// published. A library's resource is packaged under the digest name below. Any other is left out
// (a texture gets the placeholder, a model an empty path) and listed in leftOut(), for the export
// to tell the user; leaving out is no failure of the conversion.
//
// Names inside the package: a resource inside one of the resolver's folders keeps its path relative
// to that folder; one that the static processTex converts from elsewhere (absolute, or climbing
// out with "..") is named by the MD5 of its absolute path plus its extension, the same in every
// run. So is a resource whose name is not
// portable (IsPortableName), or that, ignoring case, another resource of the converter has taken
// ("wood.png" and "wood.jpg" both give "wood.rgb"; "Wood.png" and "wood.png" collide where the
// package is unpacked on a file system that ignores case) or that is reserved for the package's
// other files. Nothing is written outside the target folder.
//
// Threads: visit may be called from many threads at once. Each source path is converted once; a
// visit of a path being converted waits for that conversion; different paths convert in parallel.
// A model that refers back to itself, directly or through other models, gets an empty path for
// the reference that would close the loop (an ERROR line), never a recursion or a deadlock.
//
// Failures: a texture that cannot be loaded is replaced by a grey placeholder texture in the
// package (PlaceholderName) and listed in replaced(), for the export to tell the user; a model that cannot be
// loaded, or a file that cannot be written, marks the converter failed(), so that the export does not report
// a package with missing files as a success.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "YMR_Core/PathResolver.h"
#include "YMR_Visualization/TileDataPathUtil.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvo {

class YMR_SCENARIO_EXPORT ScenarioResourceConverter : public TileDataPathUtil::PathResolveVisitor
{
public:
    // Package-relative name (without container extension) of the texture that stands in for
    // textures that cannot be loaded.
    static const wchar_t* const PlaceholderName;
    // The host setting that lists the user's resource libraries: folders outside the model whose
    // textures and models may go into packages. Empty (none) unless the user sets it.
    static const char* const ResourceLibrariesKey;

    // targetFolder: the package folder written into. maxTextureSize: the largest side of a
    // converted texture, at least 4 (a smaller value counts as 4).
    ScenarioResourceConverter(const wchar_t* targetFolder, const PathResolver& resolver,
                              uint64_t maxTextureSize, bool writePvr, bool writeDds);
    ~ScenarioResourceConverter() override;
    ScenarioResourceConverter(const ScenarioResourceConverter&) = delete;
    ScenarioResourceConverter& operator=(const ScenarioResourceConverter&) = delete;

    void visit(std::wstring& path) override;
    void resolve(std::wstring& path) override;

    // Whether a package-relative name reads alike wherever the package is unpacked: "/"-separated
    // steps, none empty, "." or "..", longer than 240 bytes in UTF-8 (room for the converted
    // form's extensions within the file systems' 255), or holding a control character or one of
    // \ : * ? " < > | (a drive, a stream or no name at all on some systems).
    static bool IsPortableName(const std::wstring& name);

    // Keeps the names of the package's other files from resources, compared ignoring case: a
    // name ending with "/" reserves the folder and everything in it, any other that name (a
    // texture's name is the one without ".rgb" or ".rgba", as visit returns it). Call before the
    // first visit.
    void reserve(const std::vector<std::wstring>& names);

    // Folders, besides the resolver's, whose resources may be packaged (by their digest name).
    // Call before the first visit.
    void setResourceLibraries(const std::vector<std::wstring>& folders);
    // The files that were left out because they lie outside the model's folders and the resource
    // libraries, as absolute paths, sorted, each once.
    std::vector<std::wstring> leftOut() const;
    // The textures that could not be loaded and have the placeholder in their place, as the data
    // names them (a model's texture found beside its model by its full path), sorted, each once.
    std::vector<std::wstring> replaced() const;

    // True once a conversion could not write every file it should have.
    bool failed() const;
    // The source paths whose files could not all be loaded or written, in the order they failed.
    std::vector<std::wstring> failures() const;

    // Converts one texture (a DDS cube map stays a cube map) into targetFolder. path comes in as
    // the source (absolute, or relative to one of the resolver's folders) and goes out as the
    // package-relative name without container extension; width and height come out as the
    // source's size. True when every file was written. A texture that cannot be loaded gives false
    // with width and height 0 and path unchanged; a failed write gives false with path and size
    // set.
    static bool processTex(const PathResolver& resolver, const std::wstring& targetFolder, uint64_t maxSize,
                           std::wstring& path, uint64_t& width, uint64_t& height, bool writeDds,
                           bool writePvr);

private:
    struct Entry;

    void convert(std::wstring& path);
    void processTex(std::wstring& path);
    void processModel(std::wstring& path);
    std::wstring placeholder();
    void recordFailure(const std::wstring& source);
    void recordReplaced(const std::wstring& texture);
    // Whether the thread that converts entry is, through the entries the converting threads wait
    // for, waiting for this thread: waiting as well would never end.
    bool waitsForMe(const Entry& entry) const;

    // Gives name to source unless a name equal to it ignoring case is reserved or was given to
    // another source; then source is named by its digest.
    std::wstring claim(const std::wstring& source, const std::wstring& name, bool texture);

    static std::wstring GetRelDest(const std::wstring& path, const PathResolver& resolver);
    // The digest name of a path, with its extension when that is a plain one.
    static std::wstring DigestName(const std::wstring& path);
    // processTex without its guard against running out of memory. name, when set, turns the
    // source's package name (without ".rgb" or ".rgba") into the one to write.
    static bool convertTexture(
        const PathResolver& resolver, const std::wstring& targetFolder, uint64_t maxSize, std::wstring& path,
        uint64_t& width, uint64_t& height, bool writeDds, bool writePvr,
        const std::function<std::wstring(const std::wstring&, const std::wstring&)>& name = nullptr);

    std::wstring m_target;
    PathResolver m_resolver;
    uint64_t m_maxSize;
    bool m_writePvr;
    bool m_writeDds;

    mutable std::mutex m_lock;
    std::condition_variable m_converted;
    std::map<std::wstring, std::unique_ptr<Entry>> m_entries;
    std::map<std::thread::id, const Entry*> m_waiting;
    std::vector<std::wstring> m_failures;
    std::vector<std::wstring> m_libraries; // canonical, each ending with "/"
    std::vector<std::wstring> m_leftOut;
    std::vector<std::wstring> m_replaced;
    // Package names given so far, case-folded, with the source each was given to.
    std::map<std::wstring, std::wstring> m_names;
    std::vector<std::wstring> m_reserved;
    std::once_flag m_placeholderOnce;
    bool m_placeholderWritten = false;
};

} // namespace kvo
