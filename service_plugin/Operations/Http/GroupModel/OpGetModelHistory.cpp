/*
 * Requests the change history of one model and keeps the entries until the next Reset. Initialize
 * lets the family check the group and set its path, then checks the model and the dates, and last
 * extends the path and adds the query as body.
 */
#include "service_plugin/Operations/Http/GroupModel/OpGetModelHistory.h"

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/LogSources.h"

namespace kvo {

const QString OpGetModelHistory::CurrentVersion = QStringLiteral("2.0.0");

OpGetModelHistory::OpGetModelHistory()
    : OpManageGroupModels(QStringLiteral("getmodelhistory"), CurrentVersion, POST, kstr_MIME_JSON)
{
}

OpGetModelHistory::~OpGetModelHistory() = default;

void OpGetModelHistory::Reset()
{
    OpManageGroupModels::Reset();
    m_history.clear();
}

void OpGetModelHistory::Initialize(const AccessInfo& access, const ModelInfo& model,
                                   const QString& proposalName, const QDateTime& start, const QDateTime& end)
{
    const LogSource& file = logsrc::OpGetModelHistory;
    // Runs before the checks below, so a model whose GroupId and ModelId are both below 1 is
    // reported for its group.
    OpManageGroupModels::Initialize(access, true, model.GetGroupId());
    if (model.GetModelId() < 1) {
        throw ServiceException(file, __LINE__, SEC_ACCOUNT_MODEL,
                               tr("The account model ID is invalid.").toStdWString());
    }
    // An invalid date on either side skips the comparison, so a query may give one date or none.
    if (start.isValid() && end.isValid() && start > end) {
        throw ServiceException(file, __LINE__, SEC_INVALID_ARGUMENT,
                               tr("End date must be after the start date.").toStdWString());
    }
    // Model 12 adds "/12/history" to the family path.
    SetPath(GetPath() + QStringLiteral("/%1/%2").arg(model.GetModelId()).arg(QStringLiteral("history")));
    QString body;
    JsonUtil::ToJson(proposalName, start, end, body);
    AddPostData(body);
}

void OpGetModelHistory::ParseReplyData(QNetworkReply* reply)
{
    OpManageGroupModels::ParseReplyData(reply);
    JsonUtil::FromJson(GetReplyJson(), m_history);
}

} // namespace kvo
