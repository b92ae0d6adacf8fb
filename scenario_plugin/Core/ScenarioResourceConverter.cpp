#include "scenario_plugin/Core/ScenarioResourceConverter.h"

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/PvrTexUtil.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/MD5Util.h"
#include "YMR_Core/MemoryImage.h"
#include "YMR_Fbx/SffFile.h"
#include "YMR_Raster/DDSFileUtil.h"
#include "YMR_Raster/ImageUtil.h"
#include "YMR_Visualization/RGXImageUtil.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <exception>
#include <new>

namespace kvo {

namespace {

bool hasExtension(const std::wstring& path, const wchar_t* extension)
{
    std::wstring ext = File::ExtensionName(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return ext == extension;
}

bool isAbsolute(const std::wstring& path)
{
    return !path.empty() && path[0] == L'/';
}

// The smallest power of two that is at least n, and at least 4.
uint64_t powerOfTwoAbove(uint64_t n)
{
    uint64_t p = 4;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

// The largest power of two not above n, and at least 4.
uint64_t powerOfTwoBelow(uint64_t n)
{
    uint64_t p = 4;
    while (p * 2 <= n) {
        p <<= 1;
    }
    return p;
}

bool climbsOut(const std::wstring& relative)
{
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find(L'/', start), relative.size());
        if (relative.compare(start, end - start, L"..") == 0 && end - start == 2) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A path inside folder, compared lexically.
bool liesUnder(const std::wstring& path, const std::wstring& folder)
{
    std::wstring root = ReversePathResolver::Clean(folder);
    if (root.empty()) {
        root = L".";
    }
    if (root.back() != L'/') {
        root += L'/';
    }
    const std::wstring clean = ReversePathResolver::Clean(path);
    return clean.size() > root.size() && clean.compare(0, root.size(), root) == 0;
}

// The source's faces as RGBA8 images: six for a DDS cube map, else one; empty when unreadable.
// The faces of a texture file (one, or six of a cube map); empty with the reason in why.
std::vector<IImagePtr> loadFaces(const std::wstring& source, bool& cube, std::wstring& why)
{
    cube = hasExtension(source, L"dds") && DDSFileUtil::IsCubeMap(source);
    std::vector<IImagePtr> faces;
    if (!cube) {
        if (IImagePtr image = RGXImageUtil::Load(source, IImage::RGBA8, &why)) {
            faces.push_back(image);
        }
        return faces;
    }
    if (!DDSFileUtil::LoadCubeMap(source, faces)) {
        why = L"its cube map cannot be read";
        return {};
    }
    for (IImagePtr& face : faces) {
        if (face->format() != IImage::RGBA8) {
            face = ImageUtil::CreateConvertedImage(*face, IImage::RGBA8);
            if (!face) {
                why = L"its pixels cannot be converted";
                return {};
            }
        }
    }
    return faces;
}

std::wstring caseFolded(const std::wstring& name)
{
    return QString::fromStdWString(name).toCaseFolded().toStdWString();
}

IImagePtr resizedTo(const IImagePtr& image, unsigned width, unsigned height, bool alpha)
{
    if (image->width() == width && image->height() == height) {
        return image;
    }
    return ImageUtil::CreateResizedImage(*image, width, height, alpha);
}

} // namespace

struct ScenarioResourceConverter::Entry
{
    enum State
    {
        Pending,
        Converting,
        Done,
    };
    State state = Pending;
    std::thread::id owner;
    std::wstring converted;
};

const wchar_t* const ScenarioResourceConverter::PlaceholderName = L"_missing_texture_.rgb";
const char* const ScenarioResourceConverter::ResourceLibrariesKey = "ScenarioResourceLibraries";

ScenarioResourceConverter::ScenarioResourceConverter(const wchar_t* targetFolder,
                                                     const PathResolver& resolver, uint64_t maxTextureSize,
                                                     bool writePvr, bool writeDds)
    : m_target(targetFolder ? targetFolder : L""), m_resolver(resolver),
      m_maxSize(std::max<uint64_t>(maxTextureSize, 4)), m_writePvr(writePvr), m_writeDds(writeDds)
{
    const std::wstring placeholder = PlaceholderName;
    m_reserved.push_back(caseFolded(placeholder.substr(0, placeholder.rfind(L'.'))));
}

bool ScenarioResourceConverter::IsPortableName(const std::wstring& name)
{
    static const std::wstring unsafe = L"\\:*?\"<>|";
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(name.find(L'/', start), name.size());
        const std::wstring step = name.substr(start, end - start);
        if (step.empty() || step == L"." || step == L".." ||
            QString::fromStdWString(step).toUtf8().size() > 240) {
            return false;
        }
        for (wchar_t c : step) {
            if (c < 0x20 || c == 0x7F || unsafe.find(c) != std::wstring::npos) {
                return false;
            }
        }
        if (end == name.size()) {
            return true;
        }
        start = end + 1;
    }
}

void ScenarioResourceConverter::reserve(const std::vector<std::wstring>& names)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::wstring& name : names) {
        m_reserved.push_back(caseFolded(name));
    }
}

std::wstring ScenarioResourceConverter::claim(const std::wstring& source, const std::wstring& name,
                                              bool texture)
{
    const std::wstring key = caseFolded(name);
    const std::wstring clean = ReversePathResolver::Clean(source);
    std::lock_guard<std::mutex> guard(m_lock);
    const bool reserved = std::any_of(m_reserved.begin(), m_reserved.end(), [&key](const std::wstring& r) {
        return !r.empty() && r.back() == L'/' ? key.compare(0, r.size(), r) == 0 : key == r;
    });
    if (!reserved && IsPortableName(name)) {
        const auto given = m_names.emplace(key, clean);
        if (given.second || given.first->second == clean) {
            return name;
        }
    }
    std::wstring digest = DigestName(clean);
    if (texture) {
        digest = File::BaseName(digest);
    }
    m_names.emplace(caseFolded(digest), clean);
    return digest;
}

ScenarioResourceConverter::~ScenarioResourceConverter() = default;

void ScenarioResourceConverter::resolve(std::wstring& path)
{
    visit(path);
}

void ScenarioResourceConverter::visit(std::wstring& path)
{
    if (path.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    std::unique_ptr<Entry>& slot = m_entries[path];
    if (!slot) {
        slot = std::make_unique<Entry>();
    }
    Entry& entry = *slot;
    const std::thread::id me = std::this_thread::get_id();
    while (entry.state == Entry::Converting) {
        if (waitsForMe(entry)) {
            KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Model refers back to itself: " + path);
            path.clear();
            return;
        }
        m_waiting[me] = &entry;
        m_converted.wait(lock);
        m_waiting.erase(me);
    }
    if (entry.state == Entry::Done) {
        path = entry.converted;
        return;
    }
    entry.state = Entry::Converting;
    entry.owner = me;
    lock.unlock();

    std::wstring result = path;
    try {
        convert(result);
    } catch (const std::exception& e) {
        // Out of memory for a huge texture, most likely: the package misses this resource.
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter,
                      L"Failed to convert " + path + L": " +
                          std::wstring(e.what(), e.what() + std::strlen(e.what())));
        recordFailure(path);
    }

    lock.lock();
    entry.converted = result;
    entry.state = Entry::Done;
    m_converted.notify_all();
    path = result;
}

bool ScenarioResourceConverter::waitsForMe(const Entry& entry) const
{
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id owner = entry.owner;
    // Each step follows one waiting thread; the chain is never longer than the waiting threads.
    for (size_t step = 0; step <= m_waiting.size(); ++step) {
        if (owner == me) {
            return true;
        }
        const auto waiting = m_waiting.find(owner);
        if (waiting == m_waiting.end()) {
            return false;
        }
        owner = waiting->second->owner;
    }
    return false;
}

void ScenarioResourceConverter::convert(std::wstring& path)
{
    const bool model = hasExtension(path, L"sff");
    // The paths come from the model's data, which other members write: a file outside the
    // folders would be any file of the user's that the path names, published with the package.
    std::wstring source = m_resolver.resolve(path);
    if (!source.empty() && !ReversePathResolver(m_resolver.paths()).resolve(source)) {
        // A library the user listed is read where the file really is (links followed), so a link
        // inside it cannot bring in a file from elsewhere.
        const QString real = QFileInfo(QString::fromStdWString(source)).canonicalFilePath();
        const std::wstring canonical = real.toStdWString();
        const bool inLibrary =
            !real.isEmpty() &&
            std::any_of(m_libraries.begin(), m_libraries.end(),
                        [&](const std::wstring& l) { return canonical.compare(0, l.size(), l) == 0; });
        if (inLibrary) {
            // Outside the resolver's folders: named by the digest of its path.
            path = canonical;
            if (model) {
                processModel(path);
            } else {
                processTex(path);
            }
            return;
        }
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter,
                      L"Resource outside the model's folders and the resource libraries left out of the "
                      L"package: " +
                          path);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const std::wstring clean = ReversePathResolver::Clean(source);
            const auto at = std::lower_bound(m_leftOut.begin(), m_leftOut.end(), clean);
            if (at == m_leftOut.end() || *at != clean) {
                m_leftOut.insert(at, clean);
            }
        }
        if (model) {
            path.clear();
        } else {
            path = placeholder();
        }
        return;
    }
    if (model) {
        processModel(path);
    } else {
        processTex(path);
    }
}

void ScenarioResourceConverter::processTex(std::wstring& path)
{
    uint64_t width = 0, height = 0;
    std::wstring converted = path;
    const auto name = [this](const std::wstring& source, const std::wstring& stem) {
        return claim(source, stem, true);
    };
    bool written = false;
    try {
        written = convertTexture(m_resolver, m_target, m_maxSize, converted, width, height, m_writeDds,
                                 m_writePvr, name);
    } catch (const std::bad_alloc&) {
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Out of memory converting texture " + path);
    }
    if (written) {
        path = converted;
    } else if (width == 0) {
        // The tile must not keep a reference to a file outside the package.
        recordReplaced(path);
        path = placeholder();
    } else {
        recordFailure(path);
        path = converted;
    }
}

void ScenarioResourceConverter::processModel(std::wstring& path)
{
    const std::wstring source = m_resolver.resolve(path);
    SffFile model;
    if (source.empty() || !SffFile::Read(source, model)) {
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Failed to load model from " + path);
        // No stand-in exists for a model: the package would miss it, so the export must fail.
        recordFailure(path);
        return;
    }
    const std::wstring relative = claim(source, GetRelDest(source, m_resolver), false);
    const std::wstring destination = File::ConcatPaths(m_target, relative);
    // A model's textures are named relative to its own folder first, then to the resolver's.
    const std::wstring folder = File::DirName(source);
    for (SffFile::Material& material : model.materials) {
        if (material.texture.empty()) {
            continue;
        }
        std::wstring texture = material.texture;
        if (!isAbsolute(texture)) {
            const std::wstring beside = ReversePathResolver::Clean(File::ConcatPaths(folder, texture));
            texture = File::IsFile(beside) ? beside : m_resolver.resolve(texture);
        }
        if (texture.empty()) {
            KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter,
                          L"Failed to load texture from " + material.texture +
                              L": it is neither beside the model nor in the model's folders; a placeholder "
                              L"takes its place.");
            recordReplaced(material.texture);
            texture = placeholder();
        } else {
            visit(texture);
        }
        material.texture = texture;
    }
    if (!liesUnder(destination, m_target) || !File::CheckCreateDirectory(File::DirName(destination)) ||
        !model.write(destination)) {
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Failed to write model " + destination);
        recordFailure(path);
    }
    path = relative;
}

std::wstring ScenarioResourceConverter::placeholder()
{
    std::call_once(m_placeholderOnce, [this] {
        MemoryImage grey(8, 8, IImage::RGBA8);
        std::fill(grey.data(), grey.data() + grey.dataSize(), uint8_t(128));
        ImageUtil::ClearAlpha(grey, 255);
        const std::wstring destination = File::ConcatPaths(m_target, PlaceholderName);
        bool ok = File::CheckCreateDirectory(m_target);
        if (ok && m_writeDds) {
            const IImagePtr chain = ImageUtil::CreateMipmaps(grey, IImage::DXT1, false);
            ok = chain && DDSFileUtil::SaveTexture(*chain, destination + L".dds");
        }
        if (ok && m_writePvr) {
            ok = compressTextureToPvr(grey, destination + L".pvr", true, true, true);
        }
        if (!ok) {
            KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Failed to write texture " + destination);
            recordFailure(PlaceholderName);
        }
    });
    return PlaceholderName;
}

void ScenarioResourceConverter::recordFailure(const std::wstring& source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.push_back(source);
}

void ScenarioResourceConverter::recordReplaced(const std::wstring& texture)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto at = std::lower_bound(m_replaced.begin(), m_replaced.end(), texture);
    if (at == m_replaced.end() || *at != texture) {
        m_replaced.insert(at, texture);
    }
}

void ScenarioResourceConverter::setResourceLibraries(const std::vector<std::wstring>& folders)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_libraries.clear();
    for (const std::wstring& folder : folders) {
        const QString real = QFileInfo(QString::fromStdWString(folder)).canonicalFilePath();
        // A library that does not exist (or is the root) holds nothing to package.
        if (!real.isEmpty() && real != QLatin1String("/") && QFileInfo(real).isDir()) {
            m_libraries.push_back(real.toStdWString() + L"/");
        }
    }
}

std::vector<std::wstring> ScenarioResourceConverter::leftOut() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_leftOut;
}

std::vector<std::wstring> ScenarioResourceConverter::replaced() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_replaced;
}

bool ScenarioResourceConverter::failed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_failures.empty();
}

std::vector<std::wstring> ScenarioResourceConverter::failures() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failures;
}

std::wstring ScenarioResourceConverter::GetRelDest(const std::wstring& path, const PathResolver& resolver)
{
    std::wstring relative = path;
    ReversePathResolver(resolver.paths()).resolve(relative);
    if (!relative.empty() && !isAbsolute(relative) && !climbsOut(relative)) {
        return relative;
    }
    return DigestName(path);
}

std::wstring ScenarioResourceConverter::DigestName(const std::wstring& path)
{
    // The digest of the absolute path as UTF-16 (little-endian, no terminator).
    const std::wstring absolute = ReversePathResolver::Clean(path);
    std::string utf16;
    for (wchar_t c : absolute) {
        const uint32_t code = uint32_t(c);
        auto unit = [&utf16](uint32_t u) {
            utf16.push_back(char(u & 0xFF));
            utf16.push_back(char(u >> 8));
        };
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    std::wstring name = MD5Util::Calculate(utf16.data(), utf16.size());
    const std::wstring extension = File::ExtensionName(absolute);
    const bool plain =
        !extension.empty() && extension.size() <= 8 &&
        std::all_of(extension.begin(), extension.end(), [](wchar_t c) { return std::iswalnum(c); });
    return plain ? name + L"." + extension : name;
}

bool ScenarioResourceConverter::processTex(const PathResolver& resolver, const std::wstring& targetFolder,
                                           uint64_t maxSize, std::wstring& path, uint64_t& width,
                                           uint64_t& height, bool writeDds, bool writePvr)
{
    try {
        return convertTexture(resolver, targetFolder, maxSize, path, width, height, writeDds, writePvr);
    } catch (const std::bad_alloc&) {
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Out of memory converting texture " + path);
        return false;
    }
}

bool ScenarioResourceConverter::convertTexture(
    const PathResolver& resolver, const std::wstring& targetFolder, uint64_t maxSize, std::wstring& path,
    uint64_t& width, uint64_t& height, bool writeDds, bool writePvr,
    const std::function<std::wstring(const std::wstring&, const std::wstring&)>& name)
{
    width = height = 0;
    maxSize = std::max<uint64_t>(maxSize, 4);
    const std::wstring source = resolver.resolve(path);
    bool cube = false;
    std::wstring why = L"it is not found in the model's folders";
    std::vector<IImagePtr> faces = source.empty() ? std::vector<IImagePtr>() : loadFaces(source, cube, why);
    if (faces.empty()) {
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Failed to load texture from " +
                                                                  (source.empty() ? path : source) + L": " +
                                                                  why + L".");
        return false;
    }

    std::wstring relative = GetRelDest(source, resolver);
    relative = File::DirName(relative) + File::BaseName(relative);
    if (name) {
        relative = name(source, relative);
    }
    std::vector<IImagePtr> dds, pvr;
    bool opaque = true;
    for (IImagePtr face : faces) {
        width = face->width();
        height = face->height();
        if (path.find(L"facades") != std::wstring::npos) {
            ImageUtil::ClearAlpha(*face, 255);
            opaque = true;
        } else {
            opaque = ImageUtil::ComputeAlphaHint(*face) == ImageUtil::AlphaOpaque;
        }
        const IImagePtr fitted = resizedTo(face, unsigned(std::min<uint64_t>(width, maxSize)),
                                           unsigned(std::min<uint64_t>(height, maxSize)), !opaque);
        if (!fitted) {
            return false;
        }
        if (writeDds) {
            dds.push_back(
                cube ? ImageUtil::CreateConvertedImage(*fitted, IImage::DXT1)
                     : ImageUtil::CreateMipmaps(*fitted, opaque ? IImage::DXT1 : IImage::DXT5, !opaque));
        }
        if (writePvr) {
            // PVRTC needs square power-of-two sides; the side never exceeds the maximum size.
            const uint64_t side =
                std::min(std::max(powerOfTwoAbove(fitted->width()), powerOfTwoAbove(fitted->height())),
                         powerOfTwoBelow(maxSize));
            pvr.push_back(resizedTo(fitted, unsigned(side), unsigned(side), !opaque));
        }
    }
    relative += opaque ? L".rgb" : L".rgba";
    path = relative;

    const std::wstring destination = File::ConcatPaths(targetFolder, relative);
    if (!liesUnder(destination, targetFolder) || !File::CheckCreateDirectory(File::DirName(destination))) {
        KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter,
                      L"Failed to create the folder of " + destination);
        return false;
    }
    bool ok = true;
    const auto missing = [](const std::vector<IImagePtr>& list) {
        return std::any_of(list.begin(), list.end(), [](const IImagePtr& i) { return !i; });
    };
    if (writeDds) {
        const std::wstring file = destination + L".dds";
        const bool saved = !missing(dds) && (cube ? DDSFileUtil::SaveCubeMap(dds, file)
                                                  : DDSFileUtil::SaveTexture(*dds.front(), file));
        if (!saved) {
            KVO_LOG_ERROR(scenariolog::ScenarioResourceConverter, L"Failed to save DDS file: " + file);
            ok = false;
        }
    }
    if (writePvr) {
        const std::wstring file = destination + L".pvr";
        ok = !missing(pvr) &&
             (cube ? compressCubeMapToPvr(pvr, file, true, true)
                   : compressTextureToPvr(*pvr.front(), file, opaque, true, true)) &&
             ok;
    }
    return ok;
}

} // namespace kvo
