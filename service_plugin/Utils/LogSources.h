/*
 * Declares the origins that the plug-in's logging and exception capture pass along, as
 * runInWorkerAndWait does with logsrc::WorkerRunner. Each entry pairs an identifier with a
 * path-like text, folders first. The entries do not refer to one another and are kept sorted by
 * identifier, capitals before small letters.
 */
#pragma once
// The service plug-in's log sources: where its log lines and failures come from, one constant per
// source, named after the source it holds, in both text forms (kvo::LogSource).

#include "YMR_Core/LogSource.h"

namespace kvo::logsrc {

// The backslash is doubled only for the C++ literal; the text itself reads Common\AccessInfo.cpp.
// Some texts end in .cpp and others, such as the next one, do not, so a search or filter that
// compares whole texts has to use the exact form given here.
KVO_LOG_SOURCE(AccessInfo, "Common\\AccessInfo.cpp");
KVO_LOG_SOURCE(AccessManager, "Managers\\AccessManager");
KVO_LOG_SOURCE(AccountGroupInfo, "Common\\AccountGroupInfo.cpp");
KVO_LOG_SOURCE(AccountManager, "Managers\\AccountManager");
KVO_LOG_SOURCE(ConcurrentTask, "Common\\Task\\ConcurrentTask");
KVO_LOG_SOURCE(EmailInfo, "Common\\EmailInfo.cpp");
KVO_LOG_SOURCE(EmailManager, "Managers\\EmailManager");
KVO_LOG_SOURCE(FernwaveManager, "Managers\\FernwaveManager");
KVO_LOG_SOURCE(GitOperation, "Operations\\Git\\GitOperation.cpp");
KVO_LOG_SOURCE(GitProcessSetup, "Core\\GitProcessSetup");
KVO_LOG_SOURCE(GroupManager, "Managers\\GroupManager");
// Although its name speaks of models, this text lies directly under Managers, as that of
// UserModelManager does; the folder Managers\Model holds the sources whose names begin with Model.
KVO_LOG_SOURCE(GroupModelManager, "Managers\\GroupModelManager");
KVO_LOG_SOURCE(GroupScenarioManager, "Managers\\GroupScenarioManager");
KVO_LOG_SOURCE(GroupUserManager, "Managers\\GroupUserManager");
KVO_LOG_SOURCE(HttpOperation, "Operations\\Http\\HttpOperation");
KVO_LOG_SOURCE(InvitationInfo, "Common\\InvitationInfo.cpp");
KVO_LOG_SOURCE(JsonUtil, "Utils\\JsonUtil.cpp");
KVO_LOG_SOURCE(LoginManager, "Managers\\LoginManager");
KVO_LOG_SOURCE(MessageHandler, "Core\\MessageHandler");
KVO_LOG_SOURCE(ModelDeleteManager, "Managers\\Model\\ModelDeleteManager");
KVO_LOG_SOURCE(ModelDownloadManager, "Managers\\Model\\ModelDownloadManager");
KVO_LOG_SOURCE(ModelFlowScript, "Core\\ModelFlowScript");
// Stands before ModelLockingTask because the sort goes by character code, where the capital M
// precedes the small i; a sort that ignores case would swap the two.
KVO_LOG_SOURCE(ModelLockManager, "Managers\\Model\\ModelLockManager");
KVO_LOG_SOURCE(ModelLockingTask, "Common\\Task\\ModelLockingTask");
KVO_LOG_SOURCE(ModelManager, "Managers\\Model\\ModelManager");
KVO_LOG_SOURCE(ModelPublishManager, "Managers\\Model\\ModelPublishManager");
KVO_LOG_SOURCE(ModelRasterManager, "Managers\\Model\\ModelRasterManager");
KVO_LOG_SOURCE(ModelResourceInfo, "Common\\ModelResourceInfo.cpp");
KVO_LOG_SOURCE(ModelResourceManager, "Managers\\Model\\ModelResourceManager");
KVO_LOG_SOURCE(ModelSynchronizeManager, "Managers\\Model\\ModelSynchronizeManager");
// The texts of the Op sources consist of Operations\Http, a folder for the kind of resource, and
// the name. The folder cannot always be told from the name: OpGetModelHistory lies under
// GroupModel.
KVO_LOG_SOURCE(OpAddGroupScenario, "Operations\\Http\\Scenario\\OpAddGroupScenario");
KVO_LOG_SOURCE(OpCreateAccountModels, "Operations\\Http\\AccountModel\\OpCreateAccountModels");
KVO_LOG_SOURCE(OpDeleteGroupModels, "Operations\\Http\\GroupModel\\OpDeleteGroupModels");
KVO_LOG_SOURCE(OpDeleteModelProposals, "Operations\\Http\\ModelProposal\\OpDeleteModelProposals");
KVO_LOG_SOURCE(OpGetModelHistory, "Operations\\Http\\GroupModel\\OpGetModelHistory");
KVO_LOG_SOURCE(OpGetRasterFile, "Operations\\Http\\Raster\\OpGetRasterFile");
KVO_LOG_SOURCE(OpGetScenarioResource, "Operations\\Http\\Scenario\\OpGetScenarioResource");
KVO_LOG_SOURCE(OpListGroupUsers, "Operations\\Http\\GroupUser\\OpListGroupUsers");
KVO_LOG_SOURCE(OpListRasterFile, "Operations\\Http\\Raster\\OpListRasterFile");
KVO_LOG_SOURCE(OpManageAccountGroups, "Operations\\Http\\AccountGroup\\OpManageAccountGroups");
KVO_LOG_SOURCE(OpManageAccountModels, "Operations\\Http\\AccountModel\\OpManageAccountModels");
KVO_LOG_SOURCE(OpManageAccountUsers, "Operations\\Http\\AccountUser\\OpManageAccountUsers");
KVO_LOG_SOURCE(OpManageGroupModels, "Operations\\Http\\GroupModel\\OpManageGroupModels");
KVO_LOG_SOURCE(OpManageGroupUsers, "Operations\\Http\\GroupUser\\OpManageGroupUsers");
KVO_LOG_SOURCE(OpManageModelProposals, "Operations\\Http\\ModelProposal\\OpManageModelProposals");
KVO_LOG_SOURCE(OpManageModelResources, "Operations\\Http\\ModelResource\\OpManageModelResources");
KVO_LOG_SOURCE(OpManageUserGroupUsers, "Operations\\Http\\UserGroupUser\\OpManageUserGroupUsers");
KVO_LOG_SOURCE(PluginEntry, "Core\\PluginEntry");
// Shares its folder with OpGetRasterFile and OpListRasterFile, so a search for Http\Raster finds
// all three; ScenarioOperation shares Http\Scenario with its operations in the same way.
KVO_LOG_SOURCE(RasterOperation, "Operations\\Http\\Raster\\RasterOperation");
KVO_LOG_SOURCE(RequestHandler, "Core\\RequestHandler");
KVO_LOG_SOURCE(ScenarioOperation, "Operations\\Http\\Scenario\\ScenarioOperation");
KVO_LOG_SOURCE(SecurityManager, "Managers\\SecurityManager");
KVO_LOG_SOURCE(Service, "Core\\Service");
// The class kvo::ServiceException has the same name. The nested namespace keeps the two apart, so
// the constant is written logsrc::ServiceException; a using directive for logsrc could make the
// bare name ambiguous.
KVO_LOG_SOURCE(ServiceException, "Exceptions\\ServiceException");
KVO_LOG_SOURCE(ServiceTestSuite, "UnitTesting\\ServiceTestSuite");
KVO_LOG_SOURCE(ServiceUtil, "Utils\\ServiceUtil");
KVO_LOG_SOURCE(UnitTestFactory, "UnitTesting\\UnitTestFactory");
KVO_LOG_SOURCE(UnitTestManager, "UnitTesting\\UnitTestManager");
KVO_LOG_SOURCE(UserGroupManager, "Managers\\UserGroupManager");
KVO_LOG_SOURCE(UserManager, "Managers\\UserManager");
KVO_LOG_SOURCE(UserModelManager, "Managers\\UserModelManager");
KVO_LOG_SOURCE(UserPreferenceInfo, "Common\\UserPreferenceInfo.cpp");
KVO_LOG_SOURCE(UserPreferenceManager, "Managers\\UserPreferenceManager");
// The Ut sources are grouped by test area, not by name: UtAccountUsage lies under Account, but
// UtAccountUser under Administration.
KVO_LOG_SOURCE(UtAccount, "UnitTesting\\Account\\UtAccount");
KVO_LOG_SOURCE(UtAccountGroup, "UnitTesting\\Administration\\UtAccountGroup");
KVO_LOG_SOURCE(UtAccountUsage, "UnitTesting\\Account\\UtAccountUsage");
KVO_LOG_SOURCE(UtAccountUser, "UnitTesting\\Administration\\UtAccountUser");
// The text ends in UtAsyncThread while the constant is UtAsyncOperation, so a search for one name
// does not find the other.
KVO_LOG_SOURCE(UtAsyncOperation, "UnitTesting\\AsyncOperations\\UtAsyncThread");
KVO_LOG_SOURCE(UtEmail, "UnitTesting\\Email\\UtEmail");
KVO_LOG_SOURCE(UtGroupScenario, "UnitTesting\\GroupScenario\\UtGroupScenario");
KVO_LOG_SOURCE(UtGroupUser, "UnitTesting\\Administration\\UtGroupUser");
KVO_LOG_SOURCE(UtNotification, "UnitTesting\\Notification\\UtNotification");
KVO_LOG_SOURCE(UtRunSet, "UnitTesting\\UtRunSet");
KVO_LOG_SOURCE(UtScenarioAccessibility, "UnitTesting\\GroupScenario\\UtScenarioAccessibility");
KVO_LOG_SOURCE(UtUserPreference, "UnitTesting\\UserPreference\\UtUserPreference");
KVO_LOG_SOURCE(WorkerRunner, "Utils\\WorkerRunner");

} // namespace kvo::logsrc
