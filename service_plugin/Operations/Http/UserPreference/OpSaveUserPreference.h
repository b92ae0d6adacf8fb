#pragma once
// Writes the signed-in user's preference: PUT {"UserPreference": "<the record's JSON as a
// string>"}: the record travels escaped inside a text, not as a nested object.

#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/Operations/Http/UserPreference/OpManageUserPreference.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpSaveUserPreference : public OpManageUserPreference
{
    Q_OBJECT
public:
    OpSaveUserPreference();
    ~OpSaveUserPreference() override;

    using OpManageUserPreference::Initialize;
    // Waits.
    void Initialize(const AccessInfo& access, const UserPreferenceInfo& preference);

private:
    static const QString CurrentVersion;
};

} // namespace kvo
