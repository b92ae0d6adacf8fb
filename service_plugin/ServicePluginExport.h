#pragma once
// What the service plug-in exports: its entry function and the classes the scenario plug-in
// and the host use. Everything else stays hidden.

#define YMR_SERVICE_EXPORT __attribute__((visibility("default")))
