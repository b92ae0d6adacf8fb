/*
 * Fetches the account's models with POST and keeps them until the next Reset. The overload here
 * can narrow the request by path suffix, by a list of models or by both.
 */
#include "service_plugin/Operations/Http/AccountModel/OpListAccountModels.h"

#include "service_plugin/Common/JsonUtil.h"

namespace kvo {

const QString OpListAccountModels::CurrentVersion = QStringLiteral("2.0.0");

OpListAccountModels::OpListAccountModels()
    : OpManageAccountModels(QStringLiteral("listaccountmodels"), CurrentVersion)
{
}

OpListAccountModels::~OpListAccountModels() = default;

void OpListAccountModels::Reset()
{
    OpManageAccountModels::Reset();
    m_models.clear();
}

void OpListAccountModels::Initialize(const AccessInfo& access, const QString& suffix,
                                     const QList<ModelInfo>& models)
{
    // Goes first because the suffix is appended to the family path: "@proposals" gives
    // "/api/account/@me/model/@proposals".
    Initialize(access, true);
    if (!suffix.isEmpty()) {
        SetPath(GetPath() + QLatin1Char('/') + suffix);
    }
    if (!models.isEmpty()) {
        QString body;
        JsonUtil::ToJson(models, body);
        AddPostData(body);
    }
}

void OpListAccountModels::ParseReplyData(QNetworkReply* reply)
{
    OpManageAccountModels::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_models, true);
}

} // namespace kvo
