#pragma once
// For tests only: lets a test stand in for the debugger check of UXRLogger::Initialize, since a
// test cannot attach a debugger to itself. Not part of the library's interface for callers.

#include "core_api/CoreApiExport.h"

namespace kvo::uxrtesting {

// check replaces kvo::IsDebuggerPresent in Initialize; null restores it.
YMR_COREAPI_EXPORT void setDebuggerCheck(bool (*check)());

} // namespace kvo::uxrtesting
