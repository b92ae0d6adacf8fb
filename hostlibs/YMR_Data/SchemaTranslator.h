#pragma once
// Display names of the model schema (class and column names) in the user's language, through the
// translations the host installs, in the context "kvo::SchemaTranslator". A name without a
// translation stays as it is. Safe from any thread.

#include <string>

namespace kvo {

class SchemaTranslator
{
public:
    static std::wstring Translate(const std::wstring& displayName);
};

} // namespace kvo
