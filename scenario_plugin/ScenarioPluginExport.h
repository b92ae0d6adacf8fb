#pragma once
// What the scenario plug-in exports: its entry function and the scenario classes the host uses.

#define YMR_SCENARIO_EXPORT __attribute__((visibility("default")))
