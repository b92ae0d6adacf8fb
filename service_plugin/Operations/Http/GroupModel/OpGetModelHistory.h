#pragma once
// Reads the change history of one model: POST ".../model/<model id>/history" with the history
// query {"ProposalName", "StartDate", "EndDate"}. The entries land in the result; of consecutive
// entries by one author only the first is kept.

#include "service_plugin/Operations/Http/GroupModel/OpManageGroupModels.h"

#include "service_plugin/Common/ModelHistoryInfo.h"

#include <QDateTime>

namespace kvo {

class YMR_SERVICE_EXPORT OpGetModelHistory : public OpManageGroupModels
{
    Q_OBJECT
public:
    OpGetModelHistory();
    ~OpGetModelHistory() override;

    void Reset() override;
    using OpManageGroupModels::Initialize;
    // Waits. Throws before sending: 0x1003 for a GroupId below 1, 0xF03 "The account model ID is
    // invalid." for a ModelId below 1, 0x102 "End date must be after the start date." when both
    // dates are valid and the start is later (equal dates pass).
    void Initialize(const AccessInfo& access, const ModelInfo& model, const QString& proposalName,
                    const QDateTime& start, const QDateTime& end);
    const QList<ModelHistoryInfo>& GetModelHistory() const { return m_history; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<ModelHistoryInfo> m_history;
};

} // namespace kvo
