/*
 * Looks at the command line and the environment before Qt starts, and passes the choice to Qt
 * through an environment variable.
 */
#include "host/HeadlessPlatform.h"

namespace ymr::host {

bool wantsOffscreenPlatform(const QStringList& arguments, const QProcessEnvironment& environment)
{
    // A variable set to an empty string counts as not set.
    const auto named = [&](const char* variable) { return !environment.value(variable).isEmpty(); };
    if (named("QT_QPA_PLATFORM") || named("DISPLAY") || named("WAYLAND_DISPLAY")) {
        return false;
    }
    bool script = false;
    // Runs to the end even after "--script", because a "-platform" behind it still decides.
    for (const QString& a : arguments.mid(1)) {
        if (a == QLatin1String("-platform") || a.startsWith(QLatin1String("-platform="))) {
            return false;
        }
        script = script || a == QLatin1String("--script");
    }
    return script;
}

void chooseHeadlessPlatform(int argc, char* argv[])
{
    // Built from argv because QCoreApplication::arguments() needs the application object.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (wantsOffscreenPlatform(arguments, QProcessEnvironment::systemEnvironment())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace ymr::host
