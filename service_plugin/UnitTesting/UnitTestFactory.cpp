/*
 * Finds the maker for a test kind and returns what it makes. Create first rejects numbers outside
 * the range, then prefers a creator stored by Replace, and otherwise falls back to the fixed
 * switch in builtIn. The stored creators live in one map for the whole process, so a replacement
 * stays in force until Replace is called for that kind with an empty creator.
 */
#include "service_plugin/UnitTesting/UnitTestFactory.h"

#include "service_plugin/UnitTesting/Account/UtAccount.h"
#include "service_plugin/UnitTesting/Account/UtAccountUsage.h"
#include "service_plugin/UnitTesting/Administration/UtAccountGroup.h"
#include "service_plugin/UnitTesting/Administration/UtAccountUser.h"
#include "service_plugin/UnitTesting/Administration/UtGroupUser.h"
#include "service_plugin/UnitTesting/Data/UtCleanAccount.h"
#include "service_plugin/UnitTesting/Data/UtPrepareAccount.h"
#include "service_plugin/UnitTesting/Email/UtEmail.h"
#include "service_plugin/UnitTesting/GroupScenario/UtGroupScenario.h"
#include "service_plugin/UnitTesting/GroupScenario/UtScenarioAccessibility.h"
#include "service_plugin/UnitTesting/Model/UtDeleteModel.h"
#include "service_plugin/UnitTesting/Model/UtDeleteProposal.h"
#include "service_plugin/UnitTesting/Model/UtDownloadModel.h"
#include "service_plugin/UnitTesting/Model/UtModelHistory.h"
#include "service_plugin/UnitTesting/Model/UtPublishModel.h"
#include "service_plugin/UnitTesting/Model/UtRasterData.h"
#include "service_plugin/UnitTesting/Notification/UtNotification.h"
#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/UnitTesting/UserPreference/UtUserPreference.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

#include <QMap>

namespace kvo {

namespace {

// One more than the highest kind, 20. A new kind 21 needs this raised as well as its own case in
// builtIn, because Create rejects the number before the switch is reached.
constexpr unsigned kKindCount = 21;

QMap<int, UnitTestFactory::Creator>& replacements()
{
    // Built at the first call, so the map exists whenever Create or Replace first needs it,
    // whatever the order in which the library's globals are set up.
    static QMap<int, UnitTestFactory::Creator> map;
    return map;
}

template <typename Test> std::shared_ptr<ServiceUnitTest> makeTest()
{
    return std::make_shared<Test>();
}

// The suite's own test set of a kind; null for a kind not built yet.
std::shared_ptr<ServiceUnitTest> builtIn(int kind)
{
    // Kinds 4, 17 and 19 have no case and reach the default.
    switch (kind) {
    case 0:
        return makeTest<UtCleanAccount>();
    case 1:
        return makeTest<UtPrepareAccount>();
    case 2:
        return makeTest<UtPublishModel>();
    case 3:
        return makeTest<UtDownloadModel>();
    case 5:
        return makeTest<UtDeleteProposal>();
    case 6:
        return makeTest<UtModelHistory>();
    case 7:
        return makeTest<UtDeleteModel>();
    case 8:
        return makeTest<UtRasterData>();
    case 9:
        return makeTest<UtNotification>();
    case 10:
        return makeTest<UtEmail>();
    case 11:
        return makeTest<UtUserPreference>();
    case 12:
        return makeTest<UtAccount>();
    case 13:
        return makeTest<UtAccountUsage>();
    case 14:
        return makeTest<UtAccountUser>();
    case 15:
        return makeTest<UtAccountGroup>();
    case 16:
        return makeTest<UtGroupUser>();
    case 18:
        return makeTest<UtGroupScenario>();
    case 20:
        return makeTest<UtScenarioAccessibility>();
    default:
        // A kind whose test set is not part of the suite yet.
        return nullptr;
    }
}

} // namespace

std::shared_ptr<ServiceUnitTest> UnitTestFactory::Create(int kind)
{
    // The cast lets one comparison reject both ends: -1 turns into a huge unsigned number and
    // fails just as 21 does.
    if (static_cast<unsigned>(kind) >= kKindCount) {
        KVO_LOG_ERROR(logsrc::UnitTestFactory, std::wstring(L"Unknown unit test.\n"));
        return nullptr;
    }
    const auto replaced = replacements().constFind(kind);
    std::shared_ptr<ServiceUnitTest> test =
        replaced != replacements().constEnd() ? (*replaced)() : builtIn(kind);
    // A replacement that returns null ends here too, with the same log line as a kind that has no
    // test set.
    if (!test) {
        KVO_LOG_ERROR(
            logsrc::UnitTestFactory,
            QStringLiteral("The test kind %1 is not part of the suite yet.").arg(kind).toStdWString());
    }
    return test;
}

void UnitTestFactory::Replace(int kind, Creator creator)
{
    // An empty std::function must not be stored, since calling it in Create would throw
    // std::bad_function_call. Inserting for a kind that already has a replacement overwrites the
    // earlier one.
    if (creator) {
        replacements().insert(kind, std::move(creator));
    } else {
        replacements().remove(kind);
    }
}

} // namespace kvo
