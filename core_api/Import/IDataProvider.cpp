#include "core_api/Import/IDataProvider.h"

#include "core_api/LogSources.h"
#include "core_api/Logger/UXRLogger.h"
#include "core_api/Logger/UXRWaypoint.h"

#include "YMR_Core/File.h"
#include "YMR_Core/Log.h"
#include "YMR_Core/Progress.h"
#include "YMR_Core/SRSTransform.h"

#include <QFile>
#include <QXmlStreamReader>

namespace kvo::api {

namespace {
// A shared pointer that does not own: SRSTransform::Create takes shared pointers.
std::shared_ptr<kvo::SRSCoordSys> borrow(const kvo::SRSCoordSys* cs)
{
    return std::shared_ptr<kvo::SRSCoordSys>(const_cast<kvo::SRSCoordSys*>(cs), [](kvo::SRSCoordSys*) {});
}
} // namespace

void IDataProvider::filesConnect(CoreCityModel* model, ConfigEnumerator& configs,
                                 const std::vector<std::wstring>& files, MessageEnumerator& messages) const
{
    kvo::Progress progress(L"", 0, 2, true);
    for (size_t i = 0; i < files.size(); ++i) {
        progress.updateDescription(files[i]);
        progress.updateValue(static_cast<int>(i));
        if (progress.isCancelRequested()) {
            break;
        }
        fileConnect(model, configs, files[i].c_str(), messages);
    }
}

std::wstring IDataProvider::XmlRootName(const std::wstring& file)
{
    QFile in(QString::fromStdWString(file));
    if (!in.open(QIODevice::ReadOnly)) {
        return std::wstring();
    }
    // The root is near the start; a prolog longer than this is no XML a provider reads.
    QXmlStreamReader xml(in.read(1 << 16));
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            return xml.name().toString().toStdWString();
        }
    }
    return std::wstring();
}

void IDataProvider::LogFileConnect(const wchar_t* file, const kvo::UXRWaypoint& waypoint)
{
    const std::wstring path = file ? file : L"";
    // ExtensionName gives the extension without its dot already.
    kvo::UXRLogger::CommonFileInput(kvo::File::ExtensionName(path), kvo::File::Size(path), waypoint, false,
                                    -1, -1, -1, -1, -1, -1, -1, -1, L"", L"", L"");
}

std::wstring IDataProvider::CheckCS(const kvo::SRSCoordSys* source, const kvo::SRSCoordSys* model)
{
    if (!source) {
        return std::wstring();
    }
    if ((model && source->IsSame(*model)) ||
        (model && kvo::SRSTransform::Create(borrow(source), borrow(model)))) {
        // A system without a code is kept as its definition, which reads back to the same system.
        const std::wstring code = source->GetCode();
        return code.empty() ? source->GetProjDefinition() : code;
    }
    KVO_LOG_WARN(logsrc::DataProvider,
                 L"Incompatible coordinate systems: cannot reproject from datasource CS '" +
                     source->GetCode() + L"' into the DB CS '" + (model ? model->GetCode() : L"") + L"'");
    return std::wstring();
}

std::wstring IDataProvider::CheckCS(const fdo::CoordSys* source, const kvo::SRSCoordSys* model)
{
    // A source that states no coordinate system has none to check; the provider says so.
    if (!source || source->IsEmpty()) {
        return std::wstring();
    }
    auto cs = source->Wkt().empty() ? nullptr : kvo::SRSCoordSys::Create(source->Wkt());
    if (!cs && !source->Code().empty()) {
        cs = kvo::SRSCoordSys::Create(source->Code());
    }
    if (cs) {
        return CheckCS(cs.get(), model);
    }
    KVO_LOG_WARN(logsrc::DataProvider, L"Invalid coordinate system encountered: code: '" + source->Code() +
                                           L"'; WKT: '" + source->Wkt() + L"'");
    return std::wstring();
}

} // namespace kvo::api
