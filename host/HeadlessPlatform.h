#pragma once
// Which Qt platform ymr-host asks for. Qt aborts when its default platform finds no display;
// a script needs none, so a script run without a display and without a platform named by the
// user (QT_QPA_PLATFORM, -platform) uses the offscreen platform.

#include <QProcessEnvironment>
#include <QStringList>

namespace ymr::host {

// True when arguments (the program name first) run a script, the environment names no display
// (DISPLAY, WAYLAND_DISPLAY) and no platform is named.
bool wantsOffscreenPlatform(const QStringList& arguments, const QProcessEnvironment& environment);

// Sets QT_QPA_PLATFORM to "offscreen" when wantsOffscreenPlatform; call before the
// application object is made.
void chooseHeadlessPlatform(int argc, char* argv[]);

} // namespace ymr::host
