#pragma once
// Names that come from outside (configuration, model data, fixtures) and are joined to a folder
// as one file or folder name: such a name must never lead out of that folder.

#include <QString>

#include <string>

namespace kvo {

// True for a name that stays inside the folder it is joined to: not empty, not "." or "..", and
// without "/" or "\" (a separator to some readers).
bool IsPlainFileName(const std::wstring& name);
bool IsPlainFileName(const QString& name);

} // namespace kvo
