/*
 * Checks scenario names against two rules: a strict one for names this client keeps and a looser
 * one for names that come from the service. problem and onlineProblem return the message of the
 * first check that fails, and an empty string means the name passes. Both isValid forms go through
 * problem, so verdict and message cannot disagree.
 */
#include "scenario_plugin/Core/ScenarioName.h"

#include "service_plugin/Operations/Http/Scenario/OpAddGroupScenario.h"

#include <cwctype>

namespace kvo {

// The service refuses a package name that weighs more than this limit; every name the rule lets
// through, each character an ASCII one counting at most three, stays below it.
static_assert(ScenarioName::MaxLength * 3 <= OpAddGroupScenario::MaxNameWeight,
              "scenario names must fit the service's limit");

namespace {

bool allowedNameChar(wchar_t c)
{
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')) {
        return true;
    }
    // The search runs over a std::wstring, which does not contain its terminator, so a null
    // character inside a name is refused.
    return std::wstring(L"!$()%@_ -").find(c) != std::wstring::npos;
}

} // namespace

std::wstring ScenarioName::problem(const std::wstring& name)
{
    // An empty name also gives npos here, so this one test covers empty and all-blank names.
    if (name.find_first_not_of(L' ') == std::wstring::npos) {
        return L"A scenario needs to have a name.";
    }
    if (name.size() > static_cast<size_t>(MaxLength)) {
        return L"A scenario name has at most 63 characters.";
    }
    for (wchar_t c : name) {
        if (!allowedNameChar(c)) {
            return L"A scenario name holds only ASCII letters, digits, blanks and ! $ ( ) % @ _ -.";
        }
    }
    if (name == L"." || name == L"..") {
        return L"A scenario name cannot be \".\" or \"..\".";
    }
    return std::wstring();
}

std::wstring ScenarioName::onlineProblem(const std::wstring& name)
{
    if (name.empty()) {
        return L"A scenario needs to have a name.";
    }
    if (name == L"." || name == L"..") {
        return L"A scenario name cannot be \".\" or \"..\".";
    }
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\' || std::iswcntrl(static_cast<wint_t>(c))) {
            return L"A scenario name on the service holds no slash, backslash or control character.";
        }
    }
    return std::wstring();
}

bool ScenarioName::isValid(const std::wstring& name)
{
    return problem(name).empty();
}

bool ScenarioName::isValid(const QString& name)
{
    return isValid(name.toStdWString());
}

} // namespace kvo
