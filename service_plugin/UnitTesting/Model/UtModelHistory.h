#pragma once
// The model history test set ("Model History", TKQ-4723): Setup gives an online model a known
// history (a publication "Publish the model." and a synchronised proposal "Update the model."),
// the cases read it back from the service: the whole model's, its main line's and the proposal's,
// without dates, from a start date and for a closed range; the newest entry's date and author;
// and the refusals of a missing model, a missing proposal and a range that ends before it starts.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/ModelHistoryInfo.h"
#include "service_plugin/UnitTesting/Model/UtRunRecord.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace kvo {

class YMR_SERVICE_EXPORT UtModelHistory : public ServiceUnitTest
{
    Q_OBJECT
public:
    UtModelHistory();
    ~UtModelHistory() override;

    bool Setup() override;
    bool Cleanup() override;
    bool RunCase(const QString& caseId) override;
    void Run(UtRunSet& runSet) override;

    // The model's history for the proposal ("": the whole model) and range has exactly the
    // expected descriptions, newest first.
    bool CheckHistory(const QStringList& expected, const QString& proposal, const QDateTime& start,
                      const QDateTime& end);
    // The same for the proposal's history followed by the main line's.
    bool CheckHistoryWithMaster(const QStringList& expected, const QString& proposal, const QDateTime& start,
                                const QDateTime& end);
    static bool CompareHistory(const QList<ModelHistoryInfo>& history, const QStringList& expected);
    // The newest entry's author is expected ("": the signed-in user's login name).
    bool CheckAuthor(const QString& expected);
    bool CheckModifiedDate();

private:
    UtRunRecord m_record;
    AccountGroupInfo m_group;
    QDateTime m_startDate;
    QStringList m_expected;
    QStringList m_expectedWithMaster;
};

} // namespace kvo
