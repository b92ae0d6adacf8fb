/*
 * Turns raster files into import configurations. The files are opened first, the opened rasters
 * are sorted into groups, and each group that opens as a mosaic with at least one band yields one
 * configuration, handed to the caller's enumerator with its name, colour mode, target class and
 * coordinate system filled in. A single file takes the same path as a list of one. Problems go
 * both to the log and to the message enumerator, and nothing is kept between calls.
 */
#include "core_api/Import/Raster/RasterDataProvider.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Import/Raster/RasterDataImportConfig.h"
#include "core_api/LogSources.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Data/Database.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Data/TerrainTexture.h"
#include "YMR_Raster/GdalRasterData.h"
#include "YMR_Raster/MultiSourceRasterData.h"

namespace kvo::api {

namespace {
// These lists only serve to offer and test file names. Whether a file is imported as heights or as
// a texture is decided in filesConnect from its bands, so a ".tif" can still become a height
// import.
const wchar_t* const kElevationExtensions[] = {L".adf", L".asc", L".bt",  L".ddf", L".dem",
                                               L".dt0", L".dt1", L".dt2", L".grd", L".hgt"};
// ".cog": a cloud-optimised GeoTIFF named for its layout.
const wchar_t* const kImageExtensions[] = {L".doq", L".ecw", L".img", L".jp2",  L".jpg", L".jpeg",
                                           L".png", L".sid", L".tif", L".tiff", L".cog", L".wms",
                                           L".xml", L".vrt", L".zip", L".gz"};

// Finds one extension among the pushed ones.
class TestExtension : public kvo::IEnumerate<const wchar_t*>
{
public:
    // Null becomes the empty string, which matches no listed extension because each of them starts
    // with a dot.
    explicit TestExtension(const wchar_t* extension) : m_extension(extension ? extension : L"") {}
    bool operator()(const wchar_t* item) override
    {
        if (item && m_extension == item) {
            m_found = true;
        }
        // False asks the caller to stop. GetExtensions ignores the answer and keeps pushing, which
        // is why m_found is only ever set and never reset by a later item that differs.
        return !m_found;
    }
    bool found() const { return m_found; }

private:
    std::wstring m_extension;
    bool m_found = false;
};

// 1 gray, 2 gray and alpha, 3 red, green and blue, 4 with alpha.
int colorModeOf(unsigned bands, bool alpha)
{
    // Bands beyond the colours and the alpha do not count: five bands with an alpha give 3 + 1 =
    // 4, two bands without one give 1.
    return (bands >= 3 ? 3 : 1) + (alpha ? 1 : 0);
}

// The configuration's name: the file's name when one file was chosen, else the name of the
// folder of the group's first file, numbered when the files make more than one group.
std::wstring configName(size_t chosen, const std::vector<std::wstring>& paths, size_t group, size_t groups)
{
    if (chosen == 1) {
        return kvo::File::FileName(paths.front());
    }
    const std::wstring folder = kvo::File::DirName(paths.front());
    // The last character, the separator that DirName leaves at the end, is cut off so that
    // FileName returns the folder's own name. The empty check keeps size() - 1 from wrapping
    // around.
    std::wstring name = kvo::File::FileName(folder.empty() ? folder : folder.substr(0, folder.size() - 1));
    if (groups > 1) {
        name += L" (" + std::to_wstring(group + 1) + L")";
    }
    return name;
}

} // namespace

void RasterDataProvider::GetExtensions(kvo::IEnumerate<const wchar_t*>& out, bool textureOnly)
{
    if (!textureOnly) {
        for (const wchar_t* e : kElevationExtensions) {
            out(e);
        }
    }
    for (const wchar_t* e : kImageExtensions) {
        out(e);
    }
}

bool RasterDataProvider::recognizes(const wchar_t* file) const
{
    return file && kvo::GdalRasterData::Identifies(file);
}

bool RasterDataProvider::IsTextureExtension(const wchar_t* extension)
{
    TestExtension test(extension);
    GetExtensions(test, true);
    return test.found();
}

void RasterDataProvider::fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                                     MessageEnumerator& messages) const
{
    // A null file becomes an empty path and goes through the same opening and error reporting as
    // any other.
    filesConnect(model, configs, {file ? file : L""}, messages);
}

void RasterDataProvider::filesConnect(CoreCityModel* model, ConfigEnumerator& configs,
                                      const std::vector<std::wstring>& files,
                                      MessageEnumerator& messages) const
{
    auto say = [&](const std::wstring& text) {
        KVO_LOG_ERROR(logsrc::RasterDataProvider, text);
        messages(text.c_str());
    };
    std::vector<kvo::IRasterDataPtr> rasters;
    {
        kvo::Progress progress(L"Loading Rasters...", 0, 2, true);
        for (size_t i = 0; i < files.size(); ++i) {
            progress.updateDescription(files[i]);
            progress.updateValue(static_cast<int>(i * 100 / files.size()));
            if (progress.isCancelRequested()) {
                break;
            }
            std::wstring reason;
            kvo::IRasterDataPtr raster = kvo::IRasterData::Open(files[i], &reason);
            if (!raster) {
                say(L"Generic error loading file: " + files[i] + L". " + reason);
            } else if (!raster->isGeoReferenced()) {
                say(L"Error loading file: " + files[i] + L". Raster is not geo-referenced.");
            }
            // Pushed even when null, so that rasters[i] stays the raster of files[i]. The groups
            // below hold indices that are used on both lists; skipping a failed file would pair
            // later rasters with the wrong paths. A cancel only makes this list shorter, and the
            // indices still match.
            rasters.push_back(raster);
        }
    }
    const auto groups = kvo::MultiSourceRasterData::CreateGroupsFromRasters(rasters);
    // Stays null without a model or database, and CheckCS is then called without a model system.
    std::shared_ptr<kvo::SRSCoordSys> modelCS =
        model && model->Db() ? model->Db()->GetCoordinateSystem() : nullptr;
    kvo::Progress progress(L"", 0, 2, true);
    for (size_t g = 0; g < groups.size(); ++g) {
        progress.updateValue(static_cast<int>(g * 100 / groups.size()));
        if (progress.isCancelRequested()) {
            break;
        }
        std::vector<kvo::IRasterDataPtr> members;
        std::vector<std::wstring> paths;
        for (size_t index : groups[g]) {
            members.push_back(rasters[index]);
            paths.push_back(files[index]);
        }
        const kvo::IRasterDataPtr mosaic = kvo::MultiSourceRasterData::OpenFromRasters(members);
        if (members.empty() || !mosaic || mosaic->getBandCount() == 0) {
            continue;
        }
        auto config = std::make_shared<RasterDataImportConfig>(model);
        std::wstring connection;
        for (const auto& p : paths) {
            connection += (connection.empty() ? L"" : L";") + p;
        }
        config->connectionString = connection;
        config->name = configName(files.size(), paths, g, groups.size());
        const unsigned bands = mosaic->getBandCount();
        // One 16-bit band is taken as heights, one 8-bit band as a gray image. More than one band
        // is a texture at any depth.
        const bool heights = bands == 1 && mosaic->getBandBitDepth(0) > 8;
        // A band is opacity only when GDAL calls it alpha: the fourth band of an RGB+NIR image
        // is near infrared, and as alpha it would make the image almost transparent.
        int alpha = -1;
        // Band numbers start at 0, so the search begins at the first band after the colours: 3 for
        // RGB, 1 for gray. With exactly one or three bands the loop does not run and alpha stays
        // -1. The first alpha band found ends it.
        for (unsigned b = bands >= 3 ? 3 : 1; b < bands && alpha < 0; ++b) {
            alpha = mosaic->isAlphaBand(b) ? static_cast<int>(b) : -1;
        }
        config->colorMode = colorModeOf(bands, alpha >= 0);
        if (alpha >= 0) {
            config->alphaBand = alpha;
        }
        // Tells the user that bands are being left out. With RGB+NIR, bands is 4 and alpha is -1,
        // so the text names band 4, counted from 1, and describes it through index 3.
        if (!heights && alpha < 0 && bands > (bands >= 3 ? 3u : 1u)) {
            const std::wstring text = L"The raster " + config->name + L" is read as " +
                                      (bands >= 3 ? L"red, green and blue" : L"gray") +
                                      L": no further band is alpha (band " +
                                      std::to_wstring(bands >= 3 ? 4 : 2) + L" is " +
                                      mosaic->getBandDescription(bands >= 3 ? 3 : 1) + L").";
            KVO_LOG_INFO(logsrc::RasterDataProvider, text);
            messages(text.c_str());
        }
        for (unsigned b = 0; b < bands; ++b) {
            config->bandDescriptions.push_back(mosaic->getBandDescription(b));
        }
        config->targetClassName =
            heights ? kvo::TerrainSurface::ClassName() : kvo::TerrainTexture::ClassName();
        // Textures are cut to the model's boundary by default, while heights keep their full
        // extent.
        config->clipToModelExtent = !heights;
        const auto cs = mosaic->getCoordSys();
        config->sourceCoordSys = IDataProvider::CheckCS(cs.get(), modelCS.get());
        // A missing coordinate system is only a warning: the configuration is still handed out
        // below, so that the user can choose a system in it.
        if (!cs) {
            const std::wstring text = L"The raster " + config->name +
                                      L" names no coordinate system; choose one before importing it.";
            KVO_LOG_WARN(logsrc::RasterDataProvider, text);
            messages(text.c_str());
        }
        configs(config);
        for (const auto& p : paths) {
            kvo::UXRWaypoint waypoint;
            IDataProvider::LogFileConnect(p.c_str(), waypoint);
        }
    }
}

} // namespace kvo::api
