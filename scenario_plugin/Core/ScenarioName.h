#pragma once
// The rule for the names of the scenarios this client makes and keeps, checked wherever such a
// name enters (typed, from a script, from the store file): not empty or only blanks, at most 63
// characters, only ASCII letters, digits, blanks and ! $ ( ) % @ _ -. Such a name is also a file
// and folder name of the package, so "." and ".." can never pass.
//
// Names the service lists were accepted there (another client may have uploaded them) and are
// shown and addressed as they are; only one that would not stay one segment of a request path
// (empty, "." or "..", a slash, a backslash or a control character) is refused there.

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
    // Why an online scenario's name cannot address it on the service; empty when it can.
    static std::wstring onlineProblem(const std::wstring& name);

private:
    ScenarioName() = delete;
};

} // namespace kvo
