// The host and the scenario plug-in share one camera library: the plug-in brings no copy of its
// own, and process-wide state set on the host's side is what the plug-in's side sees.

#include "VireoYMR/Core/Math/CameraPose.h"
#include "VireoYMR/Core/Math/PanHook.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

struct LoadedLibrary
{
    std::string path;
    ElfW(Addr) base;
    bool operator==(const LoadedLibrary& o) const { return path == o.path && base == o.base; }
};

// Every camera library loaded in this process.
std::vector<LoadedLibrary> loadedCameraLibraries()
{
    std::vector<LoadedLibrary> found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            const std::string name = path.substr(path.rfind('/') + 1);
            if (name.rfind("libVireoYMR", 0) == 0) {
                static_cast<std::vector<LoadedLibrary>*>(data)->push_back({path, info->dlpi_addr});
            }
            return 0;
        },
        &found);
    return found;
}

struct CountingHook : Vireo::PanHook
{
    void AdjustPan(const Vireo::CameraPose*, int, int, double* panX, double*) override
    {
        ++calls;
        *panX = 0.25;
    }
    int calls = 0;
};

TEST(SharedCameraLibrary, HostAndScenarioPluginLoadOneCopy)
{
    // This program links the host's own code, which loads the camera library.
    const std::vector<LoadedLibrary> before = loadedCameraLibraries();
    ASSERT_EQ(before.size(), 1u);

    void* plugin = dlopen(YMR_SCENARIO_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    EXPECT_EQ(loadedCameraLibraries(), before) << "the plug-in loads no second copy";

    // Looked up through the plug-in's own dependencies, the library's function is the one in the
    // loaded library, and it sees the hook that the host's side installed.
    using CallPanHookFn = void (*)(const Vireo::CameraPose*, int, int, double*, double*);
    auto call =
        reinterpret_cast<CallPanHookFn>(dlsym(plugin, "_ZN5Vireo11CallPanHookEPKNS_10CameraPoseEiiPdS3_"));
    ASSERT_NE(call, nullptr) << "the plug-in does not load the camera library: " << dlerror();
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(call), &where), 0);
    EXPECT_EQ(reinterpret_cast<ElfW(Addr)>(where.dli_fbase), before.front().base);

    CountingHook hook;
    Vireo::SetPanHook(&hook);
    Vireo::CameraPose pose;
    double panX = 1.0;
    double panY = 1.0;
    call(&pose, 100, 100, &panX, &panY);
    Vireo::SetPanHook(nullptr);
    EXPECT_EQ(hook.calls, 1);
    EXPECT_EQ(panX, 0.25);
    dlclose(plugin);
}

} // namespace
