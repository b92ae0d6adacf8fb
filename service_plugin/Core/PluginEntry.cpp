// The plug-in's C entry: message 0 loads (after checking the host's release), 1 unloads (and
// ends the threads the plug-in keeps), any other does nothing.

#include "service_plugin/Core/Service.h"
#include "service_plugin/Operations/Http/Raster/RasterDownloadBatch.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Framework/KvoApplication.h"

#include <QCoreApplication>

namespace {

int load()
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    const QString version = app ? app->GetVersion() : QString();
    if (version.left(9) != kvo::Service::kstr_HOST_RELEASE) {
        const QString product = app ? app->GetProductName() : QString();
        kvo::HostMessage::Critical(
            kvo::logsrc::PluginEntry, QCoreApplication::translate("QObject", "Incompatible Service Add-in"),
            QCoreApplication::translate(
                "QObject", "The service add-in version is compatible with: %1 2.1.*.*\nCurrent %2 "
                           "version: %3")
                .arg(product, product, version));
        return 1;
    }
    return kvo::Service::Initialize();
}

} // namespace

extern "C" YMR_SERVICE_EXPORT int YMR_PluginEntryPoint(unsigned int message)
{
    switch (message) {
    case 0:
        return load();
    case 1: {
        const int result = kvo::Service::Uninitialize();
        // The host unloads the library next: the threads running its code end first.
        kvo::RasterDownloadBatch::EndThreads();
        return result;
    }
    default:
        return 1;
    }
}
