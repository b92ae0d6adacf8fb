/*
 * Builds a history of two entries on the service and checks what comes back for different
 * proposals and date ranges. Setup writes the entries and fills the expected lists from the same
 * description constants, so the two cannot drift apart. CheckHistory and CheckHistoryWithMaster
 * fetch and then leave the comparison to CompareHistory, which is strict about count and order.
 * The author and date cases look at the newest entry instead, and the refusal cases pass when the
 * fetch returns false.
 */
#include "service_plugin/UnitTesting/Model/UtModelHistory.h"

#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Managers/LoginManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kstr_UT_PUBLISH_DESCRIPTION = QStringLiteral("Publish the model.");
const QString kstr_UT_UPDATE_DESCRIPTION = QStringLiteral("Update the model.");
// Passed in the place of a proposal's name to ask for the main line's history.
const QString kMainLine = QStringLiteral("master");

} // namespace

UtModelHistory::UtModelHistory()
{
    SetSetId(QStringLiteral("TKQ-4723"));
    SetName(QStringLiteral("Model History"));
}

UtModelHistory::~UtModelHistory() = default;

bool UtModelHistory::Setup()
{
    return Guarded(logsrc::UtModelHistory, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::CreateModel(kstr_UT_MODEL_HISTORY, {});
        m_group = m_record.AddGroup(QStringLiteral("TestHistoryGroup"));
        // The publication makes the older entry and the synchronisation below the newer one.
        // Swapping or repeating either changes the list that the cases expect.
        m_record.Publish(kstr_UT_MODEL_HISTORY, m_group, kstr_UT_PUBLISH_DESCRIPTION);
        UnitTestManager::AddMinorChange(kstr_UT_MODEL_HISTORY, kstr_UT_PROPOSAL, QString());
        UnitTestManager::SynchronizeModel(m_group, kstr_UT_MODEL_HISTORY, kstr_UT_UPDATE_DESCRIPTION,
                                          {kstr_UT_PROPOSAL}, QString());
        // A date well before the entries that Setup makes, so a range that starts here takes them
        // all in. N04 uses it as the end of a range instead.
        m_startDate = QDateTime(QDate(2011, 1, 1), QTime(0, 0), Qt::LocalTime);
        // Newest first, the reverse of the order in which Setup made the entries.
        m_expected = QStringList{kstr_UT_UPDATE_DESCRIPTION, kstr_UT_PUBLISH_DESCRIPTION};
        m_expectedWithMaster = m_expected;
        // The main line's history follows the whole model's and holds the publication alone, so
        // that description comes twice. The list is update, publish, publish: two entries from the
        // first request and one from the second.
        m_expectedWithMaster << kstr_UT_PUBLISH_DESCRIPTION;
    });
}

bool UtModelHistory::Cleanup()
{
    return Guarded(logsrc::UtModelHistory, __LINE__, [this] {
        UnitTestManager::CloseModel();
        SwitchUser(QStringLiteral("Admin"));
        UnitTestManager::DeleteModelData(kstr_UT_MODEL_HISTORY, QString());
        m_record.DeleteRecorded({m_group});
    });
}

void UtModelHistory::Run(UtRunSet& runSet)
{
    // P03 is the one case registered without the smoke flag; it needs neither dates nor a
    // proposal.
    runSet.AddCase(QStringLiteral("P03"));
    for (const char* id : {"P04", "P05", "P06", "P07", "P08", "P10", "P11", "N02", "N03", "N04"}) {
        runSet.AddCase(QLatin1String(id), IsSmokeTest());
    }
    for (const char* id : {"P12", "P13", "N01"}) {
        runSet.AddUnimplementedCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtModelHistory::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    // Taken when the case starts, after Setup made its entries, so a range that ends now still
    // includes them.
    const QDateTime now = QDateTime::currentDateTime();
    QList<ModelHistoryInfo> history;
    switch (CaseNumber(caseId)) {
    case 3:
        return CheckHistory(m_expected, QString(), QDateTime(), QDateTime());
    case 4:
        return CheckHistoryWithMaster(m_expectedWithMaster, QString(), m_startDate, QDateTime());
    case 5:
        return CheckHistoryWithMaster(m_expectedWithMaster, QString(), m_startDate, now);
    // The proposal's history is expected to equal the whole model's: its own update and the
    // publication it grew from.
    case 6:
        return CheckHistory(m_expected, kstr_UT_PROPOSAL, QDateTime(), QDateTime());
    case 7:
        return CheckHistory(m_expected, kstr_UT_PROPOSAL, m_startDate, QDateTime());
    case 8:
        return CheckHistory(m_expected, kstr_UT_PROPOSAL, m_startDate, now);
    case 10:
        return CheckModifiedDate();
    case 11:
        return CheckAuthor(QString());
    // In the N cases the list is just a place for the answer; the verdict is the inverted return
    // value.
    case -2:
        return !UnitTestManager::GetModelHistory(m_group, QStringLiteral("InvalidModel"), history, QString(),
                                                 QDateTime(), QDateTime());
    case -3:
        return !UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, history,
                                                 QStringLiteral("InvalidProposal"), QDateTime(), QDateTime());
    // The valid model and proposal are used with the two dates swapped, so the range is the one
    // thing to refuse.
    case -4:
        return !UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, history, kstr_UT_PROPOSAL,
                                                 now, m_startDate);
    default:
        return false;
    }
}

bool UtModelHistory::CheckHistory(const QStringList& expected, const QString& proposal,
                                  const QDateTime& start, const QDateTime& end)
{
    QList<ModelHistoryInfo> history;
    // The list is compared only after a successful fetch.
    return UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, history, proposal, start, end) &&
           CompareHistory(history, expected);
}

bool UtModelHistory::CheckHistoryWithMaster(const QStringList& expected, const QString& proposal,
                                            const QDateTime& start, const QDateTime& end)
{
    QList<ModelHistoryInfo> history;
    QList<ModelHistoryInfo> mainLine;
    // Both requests use the same range, and either one failing fails the case before a comparison.
    if (!UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, history, proposal, start, end) ||
        !UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, mainLine, kMainLine, start, end)) {
        return false;
    }
    // The order of the two parts must match m_expectedWithMaster, since the comparison goes by
    // position.
    return CompareHistory(history + mainLine, expected);
}

bool UtModelHistory::CompareHistory(const QList<ModelHistoryInfo>& history, const QStringList& expected)
{
    // Also keeps expected[i] within range in the loop below.
    if (history.size() != expected.size()) {
        return false;
    }
    for (int i = 0; i < history.size(); ++i) {
        if (history[i].GetDescription() != expected[i]) {
            return false;
        }
    }
    return true;
}

bool UtModelHistory::CheckModifiedDate()
{
    WriteLine(QStringLiteral("Getting modified date of model '%1' ...\n").arg(kstr_UT_MODEL_HISTORY));
    QList<ModelHistoryInfo> history;
    UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, history, QString(), QDateTime(),
                                     QDateTime());
    // The verdict rests on the list, not on the call's return value. The test for an empty list
    // must come first, because first() needs an element.
    return !history.isEmpty() && history.first().GetModificationDate().isValid();
}

bool UtModelHistory::CheckAuthor(const QString& expected)
{
    WriteLine(QStringLiteral("Getting author of model '%1' ...\n").arg(kstr_UT_MODEL_HISTORY));
    QList<ModelHistoryInfo> history;
    UnitTestManager::GetModelHistory(m_group, kstr_UT_MODEL_HISTORY, history, QString(), QDateTime(),
                                     QDateTime());
    if (history.isEmpty()) {
        return false;
    }
    QString author = expected;
    // With no name given, the signed-in user is expected, as Setup switches to the user that
    // publishes and synchronises. Without a login manager the expected name stays empty.
    if (author.isEmpty()) {
        LoginManager* login = UnitTestManager::GetLoginManager();
        author = login ? login->GetHelixidInfo().GetLoginUserName() : QString();
    }
    return history.first().GetAuthor() == author;
}

} // namespace kvo
