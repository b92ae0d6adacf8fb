#pragma once
// Where a log line or a failure comes from: a source's path inside its library's tree
// ("Managers\Model\ModelManager"), in both text forms, narrow for the logger and wide for the
// exceptions and the wide-text interfaces.
//
// Each library names its sources in one header of its own (e.g. service_plugin/Utils/LogSources.h),
// one constant per source, named after the source it holds:
//     KVO_LOG_SOURCE(ModelManager, "Managers\\Model\\ModelManager");
// A LogSource passes as the narrow text, so KVO_LOG_WARN(logsrc::ModelManager, ...) works as is.

namespace kvo {

struct LogSource
{
    const char* text;
    const wchar_t* wide;

    constexpr operator const char*() const { return text; }
};

} // namespace kvo

#define KVO_LOG_SOURCE(name, path) inline constexpr ::kvo::LogSource name = {path, L"" path}
