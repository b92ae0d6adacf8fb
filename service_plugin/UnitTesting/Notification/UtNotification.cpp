/*
 * Sends four messages to one test group and reports for each whether the send succeeded. Setup has
 * to run first: working as Admin, it finds or makes the group and keeps it in m_testGroup, whose
 * id sendNotification puts into each message. Run registers the case ids, and RunCase turns an id
 * back into a text to send. m_groupCreated carries over to Cleanup whether the group belongs to
 * this run.
 */
#include "service_plugin/UnitTesting/Notification/UtNotification.h"

#include "service_plugin/Common/NotificationInfo.h"
#include "service_plugin/Common/UnitTestManager.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/FernwaveManager.h"
#include "service_plugin/UnitTesting/UnitTestConstants.h"
#include "service_plugin/UnitTesting/UtRunSet.h"

namespace kvo {

namespace {

const QString kNotifyGroup = QStringLiteral("TestNotifyGroup");
const QString kNotificationMessage = QStringLiteral("Automate test message!");
const QString kNotificationSpecialMessage = QStringLiteral("~!@#$%^&*()_+-=[]\\{}|;:'\",./<>?");
// The first 251 characters of the alphabet text repeated.
const QString kNotificationLongMessage =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789")
        .repeated(4)
        .left(251);

} // namespace

UtNotification::UtNotification()
{
    SetSetId(QStringLiteral("TKQ-4439"));
    SetName(QStringLiteral("Notification"));
}

UtNotification::~UtNotification() = default;

bool UtNotification::Setup()
{
    return Guarded(logsrc::UtNotification, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        // The && skips the add when the lookup gives an id other than 0, and a failed add gives
        // false, so the flag is true only after a successful add.
        m_groupCreated = UnitTestManager::FindAccountGroup(kNotifyGroup).GetGroupId() == 0 &&
                         UnitTestManager::AddAccountGroup(AccountGroupInfo(0, kNotifyGroup));
        // Looked up again because the object passed to the add was built with id 0.
        m_testGroup = UnitTestManager::FindAccountGroup(kNotifyGroup);
        // Without the group every case would post to group 0.
        if (m_testGroup.GetGroupId() < 1) {
            throw ServiceException(logsrc::UtNotification, __LINE__, SEC_INVALID_GROUP_ID,
                                   std::wstring(L"The notification test group cannot be found."));
        }
    });
}

bool UtNotification::Cleanup()
{
    return Guarded(logsrc::UtNotification, __LINE__, [this] {
        SwitchUser(QStringLiteral("Admin"));
        // The id test covers a Setup that added the group but could not find it afterwards.
        if (m_groupCreated && m_testGroup.GetGroupId() > 0) {
            UnitTestManager::DeleteAccountGroup(m_testGroup);
        }
    });
}

void UtNotification::Run(UtRunSet& runSet)
{
    for (const char* id : {"P01", "P02", "P03", "P04"}) {
        runSet.AddCase(QLatin1String(id));
    }
    RunListed(runSet);
}

bool UtNotification::RunCase(const QString& caseId)
{
    SetCurrentCaseId(caseId);
    switch (CaseNumber(caseId)) {
    case 1:
        return sendNotification(kNotificationMessage);
    case 2:
        return sendNotification(kstr_UT_UNICODE_TEXT);
    case 3:
        return sendNotification(kNotificationSpecialMessage);
    case 4:
        // The text is 72 characters times 4, which is 288, cut to 251.
        return sendNotification(kNotificationLongMessage);
    default:
        return false;
    }
}

bool UtNotification::sendNotification(const QString& message)
{
    WriteLine(QStringLiteral("%1 Sending Notification...").arg(CaseKey()));
    FernwaveManager* notifications = UnitTestManager::GetFernwaveManager();
    // Without a manager the case fails and nothing is sent.
    return notifications && notifications->SendNotification(
                                GetAccessInfo(), NotificationInfo(message, m_testGroup.GetGroupId()));
}

} // namespace kvo
