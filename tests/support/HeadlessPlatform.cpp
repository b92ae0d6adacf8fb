// Linked into every test program: Qt aborts when its default platform finds no display, and
// ctest lists a program's tests by running it without the tests' environment, so a program that
// makes a QApplication would abort there on a machine without a display. With no display
// (DISPLAY, WAYLAND_DISPLAY) and no platform named (QT_QPA_PLATFORM), the program takes Qt's
// offscreen platform, as ymr-host does for a script. A static initializer, so it is in place
// before main makes any application object.
#include <cstdlib>

namespace {

bool headlessNamed(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

const bool kHeadlessPlatformChosen = [] {
    if (headlessNamed("QT_QPA_PLATFORM") || headlessNamed("DISPLAY") || headlessNamed("WAYLAND_DISPLAY")) {
        return false;
    }
    return setenv("QT_QPA_PLATFORM", "offscreen", 1) == 0;
}();

} // namespace
