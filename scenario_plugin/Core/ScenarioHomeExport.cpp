// The scenario's opening view and the decorations of the viewers: default home camera, home
// thumbnail, and the home, watermark, sky and avatar steps of the generation run.

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioHostAccess.h"
#include "scenario_plugin/Core/ScenarioResourceConverter.h"

#include "YMR_Core/File.h"
#include "YMR_Core/GlobeMath.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/PlainFileName.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/Watermarks.h"
#include "YMR_ViewerCore/ScenarioInfo.h"
#include "YMR_ViewerCore/Watermark.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

namespace kvo {

namespace {

constexpr double kHomeRadiansPerDegree = 0.017453292519943295;

KvoView* activeView()
{
    const KvoApplication* app = KvoApplication::Instance();
    return app ? app->GetActiveView() : nullptr;
}

SRSCoordSysPtr activeDatabaseSystem()
{
    const KvoApplication* app = KvoApplication::Instance();
    const KvoDocument* doc = app ? app->GetActiveDocument() : nullptr;
    const ModelCity* city = doc ? doc->GetCityModel() : nullptr;
    const std::shared_ptr<Database> db = city ? city->GetDatabase() : nullptr;
    return db ? db->GetCoordinateSystem() : nullptr;
}

// Whether the file holds DDS data, whatever its name says.
bool isDdsData(const std::wstring& path)
{
    QFile file(QString::fromStdWString(path));
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("DDS ");
}

} // namespace

bool Scenario::defaultHomePosition(ymr::Vec<3, double>& position, ymr::Vec<3, double>& lookAt) const
{
    KvoView* view = activeView();
    if (!view) {
        return false;
    }
    const ymr::BBox2d box = getAreaOfInterest().GetBBox2d();
    if (!(box.min[0] <= box.max[0] && box.min[1] <= box.max[1])) {
        KVO_LOG_WARN(scenariolog::Scenario,
                     "cannot initialize default home position without an area of interest.");
        return false;
    }
    const RGXGraphicsContext* context = view->graphicsContext();
    const SRSCoordSysPtr system = activeDatabaseSystem();
    const ITransformPtr toGlobe = GlobeTransforms::CreateTransformToGeocentric(system);
    double p0[3] = {box.min[0], box.min[1], 0.0};
    double p1[3] = {box.max[0], box.max[1], 0.0};
    double centre[3] = {(box.min[0] + box.max[0]) * 0.5, (box.min[1] + box.max[1]) * 0.5, 0.0};
    if (toGlobe) {
        toGlobe->Transform(p0);
        toGlobe->Transform(p1);
        toGlobe->Transform(centre);
    }
    context->FindElevationECEF(p0);
    context->FindElevationECEF(p1);
    const double d = std::sqrt((p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]) +
                               (p1[2] - p0[2]) * (p1[2] - p0[2]));
    if (!system || system->IsArbitrary() || !toGlobe) {
        // The view works in the model's own coordinates, z up: above the far corner, looking at
        // the middle of the corners at the height of the first.
        double lo[3], hi[3];
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(p0[i], p1[i]);
            hi[i] = std::max(p0[i], p1[i]);
        }
        position = ymr::Vec<3, double>{{{hi[0], hi[1], hi[2] + d}}};
        lookAt = ymr::Vec<3, double>{{{(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, p0[2]}}};
        return true;
    }
    // On the globe geocentric axes are not east, north and up: the camera rises by the corners'
    // distance along the vertical of the far corner, and looks at the area's centre on the ground.
    context->FindElevationECEF(centre);
    double up[3] = {p1[0], p1[1], p1[2]};
    GlobeMath::Geocentric2LL(up);
    const double lon = up[0] * kHomeRadiansPerDegree, lat = up[1] * kHomeRadiansPerDegree;
    up[0] = std::cos(lat) * std::cos(lon);
    up[1] = std::cos(lat) * std::sin(lon);
    up[2] = std::sin(lat);
    position = ymr::Vec<3, double>{{{p1[0] + d * up[0], p1[1] + d * up[1], p1[2] + d * up[2]}}};
    lookAt = ymr::Vec<3, double>{{{centre[0], centre[1], centre[2]}}};
    return true;
}

void Scenario::initDefaultHomePosition()
{
    if (!activeView()) {
        KVO_LOG_WARN(scenariolog::Scenario,
                     "cannot initialize default home position without active document view.");
        return;
    }
    ymr::Vec<3, double> position, lookAt;
    if (defaultHomePosition(position, lookAt)) {
        setHomePosition(position, lookAt);
    }
}

std::string Scenario::CreateHomePositionThumbnail(unsigned int width, unsigned int height, QPixmap* pixmap)
{
    KvoView* view = activeView();
    if (!view) {
        return {};
    }
    RGXGraphicsContext* context = view->graphicsContext();
    // A first small picture and a refresh let the view settle before the real one is taken.
    context->screenShot(50, 50);
    context->refresh();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    const QImage shot = context->screenShot(static_cast<int>(std::min(width, 16385u)),
                                            static_cast<int>(std::min(height, 16385u)));
    if (shot.isNull()) {
        return {};
    }
    const QImage opaque = shot.convertToFormat(QImage::Format_RGB32);
    if (opaque.isNull()) {
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(opaque)) {
        return {};
    }
    QPixmap picture;
    if (!picture.loadFromData(bytes, "PNG") || picture.isNull()) {
        return {};
    }
    if (pixmap) {
        *pixmap = picture;
    }
    return bytes.toBase64().toStdString();
}

void Scenario::exportHomePosition(ymrv::ScenarioInfo& info, const SRSCoordSysPtr& utm,
                                  const ymr::Vec<3, double>& origin) const
{
    const ITransformPtr fromGlobe = GlobeTransforms::CreateTransformFromGeocentric(utm);
    // The home in the package frame; false when a coordinate is no finite single-precision
    // number there (the package would carry null in its place).
    const auto toPackage = [&](ymr::Vec<3, double> position, ymr::Vec<3, double> lookAt, ymrv::Vec3f& eye,
                               ymrv::Vec3f& target) {
        if (fromGlobe) {
            fromGlobe->Transform(position[0], position[1], position[2]);
            fromGlobe->Transform(lookAt[0], lookAt[1], lookAt[2]);
        }
        eye = ymrv::vec3f(float(position[0] - origin[0]), float(position[1] - origin[1]),
                          float(position[2] - origin[2]));
        target = ymrv::vec3f(float(lookAt[0] - origin[0]), float(lookAt[1] - origin[1]),
                             float(lookAt[2] - origin[2]));
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(eye[i]) || !std::isfinite(target[i])) {
                return false;
            }
        }
        return true;
    };

    ymrv::Vec3f eye = ymrv::vec3f(0, 0, 0), target = ymrv::vec3f(0, 0, 0);
    if (m_homePositionInitialized) {
        if (toPackage(m_cameraPosition, m_cameraLookAt, eye, target)) {
            info.setHomePosition(eye, target);
            return;
        }
        KVO_LOG_WARN(scenariolog::Scenario, "The scenario's home position lies outside the package's "
                                            "frame (not a finite number there); the default home is used.");
    }
    // The centre of the earth is no place to open a scenario at: take the default home.
    ymr::Vec<3, double> position, lookAt;
    bool found = false;
    runOnGuiThread([&] { found = defaultHomePosition(position, lookAt); });
    if (!found || !toPackage(position, lookAt, eye, target)) {
        KVO_LOG_WARN(scenariolog::Scenario,
                     "The scenario has no home position; the package opens at its origin.");
        eye = target = ymrv::vec3f(0, 0, 0);
    }
    info.setHomePosition(eye, target);
}

void Scenario::exportWatermarks(ymrv::ScenarioInfo& info, const std::wstring& dataFolder) const
{
    struct Mark
    {
        std::wstring name;
        Watermark watermark;
    };
    bool haveDocument = false;
    std::vector<Mark> marks;
    runOnGuiThread([&] {
        const KvoApplication* app = KvoApplication::Instance();
        KvoDocument* doc = app ? app->GetActiveDocument() : nullptr;
        if (!doc) {
            return;
        }
        haveDocument = true;
        const Watermarks* all = doc->GetWatermarks();
        for (const std::wstring& name : all ? all->getNames() : std::vector<std::wstring>()) {
            if (const Watermark* w = all->get(name)) {
                marks.push_back({name, *w});
            }
        }
    });
    if (!haveDocument) {
        KVO_LOG_ERROR(scenariolog::Scenario, "Failed to get active document.");
        return;
    }
    // Folder names given so far, case-folded: two names that differ only by case share a folder
    // wherever the package is unpacked on a file system that ignores case.
    std::set<QString> folders;
    for (const Mark& mark : marks) {
        const std::wstring folder =
            File::ConcatPaths(dataFolder, File::ConcatPaths(L"Watermarks", mark.name));
        const bool plain = IsPlainFileName(mark.name) && ScenarioResourceConverter::IsPortableName(mark.name);
        const bool made = plain && !File::Exists(folder);
        if (!plain || !folders.insert(QString::fromStdWString(mark.name).toCaseFolded()).second ||
            !File::CheckCreateDirectory(folder)) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create directory: '" + folder + L"'.");
            continue;
        }
        std::wstring fileName = File::FileName(mark.watermark.sourceUri());
        if (!IsPlainFileName(fileName) || !ScenarioResourceConverter::IsPortableName(fileName)) {
            fileName = L"watermark";
        }
        std::wstring file = File::ConcatPaths(folder, fileName);
        if (StringUtils::ToLower(File::ExtensionName(file)) != L"png") {
            file = File::ReplaceExtensionName(file, L".png");
        }
        // A watermark left out leaves none of its files in the package: the files this step
        // wrote for it, and its folder when the step made it.
        std::wstring converted;
        const auto leaveOut = [&] {
            File::Remove(file);
            if (!converted.empty()) {
                const std::wstring base = File::ConcatPaths(dataFolder, converted);
                File::Remove(base + L".dds");
                File::Remove(base + L".pvr");
            }
            if (made) {
                QDir().rmdir(QString::fromStdWString(folder));
            }
        };
        if (!mark.watermark.image().save(QString::fromStdWString(file), "PNG")) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to save watermark image to '" + file + L"'.");
            leaveOut();
            continue;
        }
        std::wstring path = file;
        uint64_t width = 0, height = 0;
        const bool written = ScenarioResourceConverter::processTex(PathResolver({dataFolder}), dataFolder,
                                                                   4096, path, width, height, true, true);
        if (path != file) {
            converted = path;
        }
        if (!written || width == 0 || height == 0) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to convert watermark image '" + file + L"'.");
            leaveOut();
            continue;
        }
        info.setWatermarkVisibilityOverride(m_watermarkOverride);
        const Watermark& w = mark.watermark;
        info.setWatermark(ymrv::Watermark(
            W2U(mark.name), w.visible, W2U(path), w.anchor, w.opacity, ymrv::vec2f(w.size[0], w.size[1]),
            ymrv::vec2f(w.position[0], w.position[1]), ymrv::vec2f(float(width), float(height))));
    }
}

bool Scenario::exportSkyTexture(const std::wstring& dataFolder) const
{
    const std::wstring folder = File::ConcatPaths(dataFolder, L"sky");
    const bool haveFolder = File::CheckCreateDirectory(folder);
    if (!haveFolder) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to create directory: '" + folder + L"'.");
    }
    std::wstring source;
    runOnGuiThread([&source] {
        if (const KvoView* view = activeView()) {
            source = view->getAbsoluteSkyPath();
        }
    });
    if (source.empty() || !File::IsFile(source)) {
        return true;
    }
    if (!haveFolder) {
        return false;
    }
    // A DDS sky is carried as it is. Another kind of image (the user's settings may name a PNG or
    // a JPEG) is read by its content, not its name, from a copy whose name claims no kind, and
    // sky.dds becomes its conversion: the file's name must not lie about its bytes.
    const std::wstring target = folder + L"/sky.dds";
    const bool dds = isDdsData(source);
    const std::wstring copy = dds ? target : folder + L"/sky.source";
    QFile::remove(QString::fromStdWString(copy));
    if (!QFile::copy(QString::fromStdWString(source), QString::fromStdWString(copy))) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to copy sky texture: '" + source + L"'.");
        File::Remove(copy);
        return false;
    }
    std::wstring converted = copy;
    uint64_t width = 0, height = 0;
    const bool written = (dds || QImageReader(QString::fromStdWString(copy)).canRead()) &&
                         ScenarioResourceConverter::processTex(PathResolver({dataFolder}), dataFolder, 4096,
                                                               converted, width, height, true, true);
    if (width == 0 || height == 0) {
        File::Remove(copy);
        KVO_LOG_WARN(scenariolog::Scenario,
                     L"The sky texture '" + source + L"' cannot be read: the package has no sky.");
        return true;
    }
    if (!written) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to convert sky texture '" + source + L"'.");
        return false;
    }
    if (!dds) {
        const QString convertedDds =
            QString::fromStdWString(File::ConcatPaths(dataFolder, converted) + L".dds");
        const bool copied = QFile::copy(convertedDds, QString::fromStdWString(target));
        File::Remove(copy);
        if (!copied) {
            KVO_LOG_ERROR(scenariolog::Scenario, L"Failed to convert sky texture '" + source + L"'.");
            return false;
        }
        // The viewers' skies are DDS; one made from another kind of image is a single picture,
        // never the cube map that only a DDS file holds.
        KVO_LOG_WARN(scenariolog::Scenario, L"The sky texture '" + source +
                                                L"' is not a DDS file: the package carries it converted to "
                                                L"DDS, as a single image and not a cube map.");
    }
    return true;
}

bool Scenario::exportAvatar(const std::wstring& dataFolder, bool mobile, bool web) const
{
    const std::wstring resourceRoot = ScenarioHostModel::gather().resourceRoot;
    if (resourceRoot.empty()) {
        return true;
    }
    const std::wstring mobileRoot = File::ConcatPaths(resourceRoot, L"Mobile");
    std::wstring avatar = mobileRoot + L"/avatar/avatar.sff";
    if (!File::IsFile(avatar)) {
        KVO_LOG_WARN(scenariolog::Scenario, L"The package has no avatar: '" + avatar + L"' is missing.");
        return true;
    }
    ScenarioResourceConverter converter(dataFolder.c_str(), PathResolver({mobileRoot}), m_maxImageSize,
                                        mobile, web);
    converter.visit(avatar);
    m_replaced.add(converter.replaced());
    if (converter.failed()) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The avatar '" + mobileRoot +
                          L"/avatar/avatar.sff' could not be written whole to the package.");
        return false;
    }
    return true;
}

} // namespace kvo
