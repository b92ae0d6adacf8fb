#pragma once
// The one rule for scenario names, checked wherever a name enters (typed, from a script, from the
// store file, from the service): not empty or only blanks, at most 63 characters, only ASCII
// letters, digits, blanks and ! $ ( ) % @ _ -. A name is also a file and folder name of the
// package and a path segment on the service, so "." and ".." can never pass.

#include "scenario_plugin/ScenarioPluginExport.h"

#include <QString>

#include <string>

namespace kvo {

class YMR_SCENARIO_EXPORT ScenarioName
{
public:
    static constexpr int MaxLength = 63;

    static bool isValid(const std::wstring& name);
    static bool isValid(const QString& name);
    // Why the name is refused, for messages; empty for a valid name.
    static std::wstring problem(const std::wstring& name);

private:
    ScenarioName() = delete;
};

} // namespace kvo
