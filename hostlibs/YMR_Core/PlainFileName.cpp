#include "YMR_Core/PlainFileName.h"

namespace kvo {

bool IsPlainFileName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

bool IsPlainFileName(const QString& name)
{
    return IsPlainFileName(name.toStdWString());
}

} // namespace kvo
