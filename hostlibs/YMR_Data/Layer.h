#pragma once
// A layer of the model: a name and the feature classes it shows (class names joined by ";").

#include "YMR_Data/DatabaseObject.h"

#include <vector>

namespace kvo {

class Layer : public DatabaseObject
{
public:
    explicit Layer(Database* db);

    static const wchar_t* ClassName();
    static const wchar_t* _Name();
    static const wchar_t* _ClassNames();
    static const wchar_t* _NamePrefix();
    // Names of ground layers begin with this text.
    static const wchar_t* GroundLayerPrefix();
    // Selects the layers whose name begins with prefix (case-sensitive).
    static fdo::Expression CreateFilterByNamePrefix(const std::wstring& prefix);

    void setName(const wchar_t* name) { setText(_Name(), name); }
    std::wstring getName() const { return getText(_Name()); }
    void setClassNames(const wchar_t* names) { setText(_ClassNames(), names); }
    std::wstring getClassNames() const { return getText(_ClassNames()); }
    void setNamePrefix(const wchar_t* prefix) { setText(_NamePrefix(), prefix); }
    std::wstring getNamePrefix() const { return getText(_NamePrefix()); }
    // The class ids of the layer's class names, in order; names of no class are left out.
    std::vector<int16_t> getClassIDs() const;
};

} // namespace kvo
