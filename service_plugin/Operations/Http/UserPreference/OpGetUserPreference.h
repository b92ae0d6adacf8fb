#pragma once
// Reads the signed-in user's preference: POST without body; the reply, the record's own JSON
// (not percent-decoded), lands in the result. Every Reset puts back an empty record of the
// current version.

#include "service_plugin/Common/UserPreferenceInfo.h"
#include "service_plugin/Operations/Http/UserPreference/OpManageUserPreference.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpGetUserPreference : public OpManageUserPreference
{
    Q_OBJECT
public:
    OpGetUserPreference();
    ~OpGetUserPreference() override;

    void Reset() override;
    void Initialize(const AccessInfo& access, bool wait) override;
    const UserPreferenceInfo& GetUserPreference() const { return m_preference; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    UserPreferenceInfo m_preference;
};

} // namespace kvo
