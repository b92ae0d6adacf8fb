#pragma once
// What the camera library exports: the classes and functions that the host, the scenario plug-in
// and the tests use. The library builds with hidden visibility, so everything else stays inside,
// and the host and the plug-in share the one copy of its objects and process-wide state.

#define VIREO_YMR_EXPORT __attribute__((visibility("default")))
