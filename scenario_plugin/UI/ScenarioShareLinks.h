#pragma once
// The links of an online scenario as the HTML text of a label: an invitation e-mail
// ("mailto:") and the web viewer page. The web link is
// "<service>/api/account/<account>/group/<group>/scenario/<name>/html/index.html" with the name
// percent-encoded (UTF-8); the e-mail's subject (with the plain name) and body (with both links
// as they stand) are percent-encoded once, whole, and every
// href and link text is HTML-escaped, so no name can break out of the link or the mail.
// Empty for an access that is not valid or when nobody is signed in. The service URL never
// carries credentials.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "service_plugin/Common/AccessInfo.h"

#include <QString>

namespace kvo {

class YMR_SCENARIO_EXPORT ScenarioShareLinks
{
public:
    static QString build(const AccessInfo& access, const QString& name);
    static QString webLink(const AccessInfo& access, const QString& name);
    static QString mobileLink(const AccessInfo& access, const QString& name);
    // Where users write when a scenario does not open.
    static const char* const SupportEmail;

private:
    ScenarioShareLinks() = delete;
};

} // namespace kvo
