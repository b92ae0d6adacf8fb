// The group item model behind the group combo boxes: checked by Qt's model tester while the
// manager refills it from nimbra-local, and its cells, headers and the one editable column.

#include "support/AdministrationServer.h"

#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Common/ServiceUtil.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/GroupManager.h"
#include "service_plugin/Managers/GroupModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace kvo;

// Checks an item model from two sides: refilled by its manager from the server's group listing,
// and filled by hand with groups built here. Both tests attach Qt's model tester in Fatal mode, so
// a row change that breaks the model's rules stops the run at once. Signal spies count the row and
// data signals; a spy sees only what is sent after it is made, so each one stands just before the
// changes it has to count.
AccountGroupInfo group(int id, const QString& name, const QString& account)
{
    AccountGroupInfo g;
    g.SetGroupId(id);
    g.SetGroupName(name);
    g.SetAccountName(account);
    return g;
}

using GroupItemModel = ymrtest::AdministrationServer;

TEST_F(GroupItemModel, TheManagerRefillsOneModelPerKey)
{
    SignInAs("pending.pat");
    const AccessInfo access = Access();
    // The access is captured by value, so the hook holds no reference to a local of this test.
    ServiceHooks::SetCurrentAccess([access] { return access; });

    GroupManager manager;
    GroupModel* model = manager.GetGroupModel(QStringLiteral("combo"), QString(), true);
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 0)).toInt(), 7);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(),
              ServiceUtil::FormatGroupAccountName("Planning", "Test Town"));

    // The same key gives the same model, refilled: one removal, one insertion (none: empty).
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // For this user the last argument decides the rows: true gives one, false none.
    EXPECT_EQ(manager.GetGroupModel(QStringLiteral("combo"), QString(), false), model);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    GroupModel* other = manager.GetGroupModel(QStringLiteral("other"), QString(), true);
    EXPECT_NE(other, model);
    EXPECT_EQ(other->rowCount(), 1);

    // A failed listing leaves the rows as they were.
    Server().AddFault({{"Path", "/api/account/@me/user/@me/group"}, {"Status", 500}, {"Count", 1}});
    // Without the fault this call would empty the model, as it did for the first key, so the
    // remaining row shows that nothing is removed before the listing has succeeded.
    EXPECT_THROW(manager.GetGroupModel(QStringLiteral("other"), QString(), false), ServiceException);
    EXPECT_EQ(other->rowCount(), 1);
}

TEST_F(GroupItemModel, CellsHeadersAndTheEditableDescription)
{
    GroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.SetGroups({});
    EXPECT_EQ(inserted.count(), 0);

    // Two groups in one call give one rowsInserted, so the rows go in as a single range.
    model.SetGroups({group(7, "Planning", "Test Town"), group(0, QObject::tr("Last Used"), "Test Town")});
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.columnCount(), 9);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Group Name");
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).isValid());
    // Nine columns are numbered 0 to 8, so 9 is the first one past the end.
    EXPECT_FALSE(model.headerData(9, Qt::Horizontal).isValid());
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Last Used");
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The role defaults to Qt::EditRole. The text is trimmed before it is stored, line break
    // included.
    EXPECT_TRUE(model.setData(model.index(0, 2), QStringLiteral("  plans \n")));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "plans");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("renamed")));
    // Even the editable column refuses a value under another role, and a refused call sends no
    // dataChanged: the count stays at 1.
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

} // namespace
