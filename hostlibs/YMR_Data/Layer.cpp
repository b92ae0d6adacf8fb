#include "YMR_Data/Layer.h"

#include <algorithm>

namespace kvo {

Layer::Layer(Database* db) : DatabaseObject(db, std::wstring(ClassName())) {}

const wchar_t* Layer::ClassName()
{
    return L"Layer";
}
const wchar_t* Layer::_Name()
{
    return L"Name";
}
const wchar_t* Layer::_ClassNames()
{
    return L"ClassNames";
}
const wchar_t* Layer::_NamePrefix()
{
    return L"NamePrefix";
}
const wchar_t* Layer::GroundLayerPrefix()
{
    return L"Ground";
}

fdo::Expression Layer::CreateFilterByNamePrefix(const std::wstring& prefix)
{
    // prefix <= Name < prefix + the highest code point: the names that begin with prefix, in
    // the code-point order that both SQLite (UTF-8 bytes) and wide strings compare by.
    fdo::Expression filter;
    fdo::ExprBuilder(filter)
        .Identifier(_Name())
        .Constant(fdo::Value(prefix))
        .CmpOp(fdo::ExprBuilder::GreaterOrEqual)
        .Identifier(_Name())
        .Constant(fdo::Value(prefix + L"\U0010FFFF"))
        .CmpOp(fdo::ExprBuilder::Less)
        .BooleanOp(fdo::ExprBuilder::And);
    return filter;
}

std::vector<int16_t> Layer::getClassIDs() const
{
    std::vector<int16_t> ids;
    const std::wstring names = getClassNames();
    size_t start = 0;
    while (start <= names.size() && database()) {
        const size_t end = std::min(names.find(L';', start), names.size());
        const int16_t id = database()->GetClassID(names.substr(start, end - start));
        if (end > start && id >= 0) {
            ids.push_back(id);
        }
        start = end + 1;
    }
    return ids;
}

} // namespace kvo
