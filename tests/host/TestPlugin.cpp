// A plug-in for the loader tests. Appends "<name> <message>" to the file named by
// YMR_TEST_PLUGIN_LOG on each call of its entry and answers as its build asks:
// TEST_PLUGIN_START_ANSWER to message 0, TEST_PLUGIN_STOP_ANSWER to message 1.
// Built with TEST_PLUGIN_NO_ENTRY it exports no entry at all.

#include <cstdio>
#include <cstdlib>

#ifndef TEST_PLUGIN_START_ANSWER
#define TEST_PLUGIN_START_ANSWER 0
#endif
#ifndef TEST_PLUGIN_STOP_ANSWER
#define TEST_PLUGIN_STOP_ANSWER 0
#endif

namespace {

void record(unsigned message)
{
    const char* path = std::getenv("YMR_TEST_PLUGIN_LOG");
    if (!path) {
        return;
    }
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %u\n", TEST_PLUGIN_NAME, message);
        std::fclose(f);
    }
}

} // namespace

#ifndef TEST_PLUGIN_NO_ENTRY
extern "C" __attribute__((visibility("default"))) unsigned YMR_PluginEntryPoint(unsigned message)
{
    record(message);
    switch (message) {
    case 0:
        return TEST_PLUGIN_START_ANSWER;
    case 1:
        return TEST_PLUGIN_STOP_ANSWER;
    default:
        return 0;
    }
}
#else
extern "C" __attribute__((visibility("default"))) unsigned SomethingElse(unsigned message)
{
    record(message);
    return 0;
}
#endif
