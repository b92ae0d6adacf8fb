/*
 * Sends a preference record to the service, with the path coming from the base.
 */
#include "service_plugin/Operations/Http/UserPreference/OpSaveUserPreference.h"

#include "service_plugin/Common/JsonUtil.h"

namespace kvo {

const QString OpSaveUserPreference::CurrentVersion = QStringLiteral("2.0.0");

OpSaveUserPreference::OpSaveUserPreference()
    : OpManageUserPreference(QStringLiteral("saveuserpreference"), CurrentVersion, PUT)
{
}

OpSaveUserPreference::~OpSaveUserPreference() = default;

void OpSaveUserPreference::Initialize(const AccessInfo& access, const UserPreferenceInfo& preference)
{
    OpManageUserPreference::Initialize(access, true);
    // ToJson already gives text, which is wrapped as a string value: a record {"a":1} travels as
    // {"UserPreference":"{\"a\":1}"}.
    AddPostData(JsonUtil::MakeJsonObject(QStringLiteral("UserPreference"), preference.ToJson(), true));
}

} // namespace kvo
