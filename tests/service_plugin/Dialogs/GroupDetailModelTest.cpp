// The group detail model and its sort proxy without a service: the item-model contract, the
// change records that accepting and leaving leave behind, and pending rows sorted first.

#include "service_plugin/Dialogs/GroupDetailModel.h"
#include "service_plugin/Common/ServiceConstants.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using kvo::AccountGroupInfo;
using kvo::GroupDetailModel;
using kvo::GroupDetailPair;
using kvo::TableInfoRecord;

// The two counts follow from the id, so a test can work them out: id 32 gives 32 % 5 = 2 models
// and 32 % 7 = 4 users. The invitation is a small JSON text with the name as its subject; the name
// goes in unescaped, so keep quotes and backslashes out of it.
AccountGroupInfo group(int id, const QString& name, const QString& status,
                       const QString& account = "Alpha Town")
{
    AccountGroupInfo g;
    g.SetGroupId(id);
    g.SetGroupName(name);
    g.SetGroupDescription(name + " description");
    g.SetGroupStatus(status);
    g.SetGroupInvitation(QStringLiteral("{\"Subject\": \"%1\"}").arg(name));
    g.SetAccountName(account);
    g.SetModelCount(id % 5);
    g.SetUserCount(id % 7);
    return g;
}

// The tests address these groups by row, so the order matters: 32 is row 1, 33 is row 2 and 41 is
// row 3. The two pending groups stand between accepted ones, and the names mix capitals and small
// letters, so neither sort key finds the rows already in order.
QList<AccountGroupInfo> groups()
{
    return {group(31, "Planners", "Accepted"), group(32, "beta crew", "Pending"),
            group(33, "Readers", "Accepted"), group(41, "Alpha harbour", "Pending", "Beta City"),
            group(35, "alpha", "Accepted")};
}

TEST(GroupDetailModel, ColumnsHeadersAndRoles)
{
    GroupDetailModel model;
    // The tester follows the model's signals and aborts on a breach of the item-model contract. It
    // is attached before the groups are set so that filling the model is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetGroups(groups());
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 8);
    const char* headers[] = {"", "", "Group Name", "Action", "Account", "Fernwave", "Models", "Users"};
    for (int section = 0; section < 8; ++section) {
        EXPECT_EQ(model.headerData(section, Qt::Horizontal).toString(), headers[section]);
    }
    // Section 5 has a header in the horizontal display case above, so here it is the orientation,
    // and in the next line the role, that yields the invalid variant.
    EXPECT_FALSE(model.headerData(5, Qt::Vertical).isValid());
    EXPECT_FALSE(model.headerData(5, Qt::Horizontal, Qt::ToolTipRole).isValid());

    EXPECT_EQ(model.data(model.index(1, 0)).toInt(), 32);
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "Pending");
    // The name cell holds a pair of name and description instead of a text. The type is asserted
    // first because value() would quietly return an empty pair for a variant of another type.
    const QVariant name = model.data(model.index(1, 2), Qt::EditRole);
    ASSERT_EQ(name.userType(), qMetaTypeId<GroupDetailPair>());
    EXPECT_STREQ(QMetaType::typeName(name.userType()), "kvo::GroupDetailPair");
    EXPECT_EQ(name.value<GroupDetailPair>().first, "beta crew");
    EXPECT_EQ(name.value<GroupDetailPair>().second, "beta crew description");
    // The action cell pairs the status with the invitation text, so the status of one group can be
    // read from columns 1, 3 and 5.
    const GroupDetailPair action = model.data(model.index(1, 3)).value<GroupDetailPair>();
    EXPECT_EQ(action.first, "Pending");
    EXPECT_EQ(action.second, "{\"Subject\": \"beta crew\"}");
    EXPECT_EQ(model.data(model.index(3, 4)).toString(), "Beta City");
    EXPECT_EQ(model.data(model.index(1, 5)).toString(), "Pending");
    EXPECT_EQ(model.data(model.index(1, 6)).toInt(), 2);
    EXPECT_EQ(model.data(model.index(1, 7)).toInt(), 4);
    EXPECT_FALSE(model.data(model.index(1, 4), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.flags(model.index(1, 3)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.IsModified());

    // A second call replaces the rows instead of adding to them: 5 rows become 1, then 0, with the
    // tester still watching.
    model.SetGroups({group(7, "Only", "Accepted")});
    EXPECT_EQ(model.rowCount(), 1);
    model.SetGroups({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(GroupDetailModel, SetDataTakesStatusesAndPairsOnly)
{
    GroupDetailModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetGroups(groups());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The role is spelled out because setData defaults to Qt::EditRole, which the accepted calls
    // below use. The account column is refused even with that default.
    EXPECT_FALSE(model.setData(model.index(0, 1), "Removed", Qt::DisplayRole));
    EXPECT_FALSE(model.setData(model.index(0, 4), "Other Town"));
    EXPECT_EQ(model.GetGroups().at(0).GetAccountName(), "Alpha Town");
    // A plain text in the action column is taken and ignored.
    EXPECT_TRUE(model.setData(model.index(0, 3), "Removed"));
    EXPECT_EQ(model.GetGroups().at(0).GetGroupStatus(), "Accepted");
    // The ignored text returned true, yet no dataChanged went out: the return value alone does not
    // tell whether a cell changed.
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(model.setData(model.index(0, 5), "Removed"));
    EXPECT_EQ(model.GetGroups().at(0).GetGroupStatus(), "Removed");
    // A pair in the action column writes two fields at once, the status from its first part and
    // the invitation from its second, but still emits a single dataChanged. With the status edit
    // before it that makes the 2 signals counted below.
    EXPECT_TRUE(model.setData(model.index(0, 3), QVariant::fromValue(GroupDetailPair{"Pending", "{}"})));
    EXPECT_EQ(model.GetGroups().at(0).GetGroupStatus(), "Pending");
    EXPECT_EQ(model.GetGroups().at(0).GetGroupInvitation(), "{}");
    EXPECT_EQ(changed.count(), 2);
    // Editing cells records nothing: only the action item's signals do.
    EXPECT_FALSE(model.IsModified());
}

TEST(GroupDetailModel, AcceptingAndLeavingLeaveOneRecordPerGroup)
{
    GroupDetailModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetGroups(groups());

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Both calls take a group id, not a row. No group has id 99, so neither a row nor a record may
    // change.
    model.RemoveRow(99, "Removed");
    model.OnGroupStatusChange(99, "Accepted");
    EXPECT_EQ(removed.count(), 0);
    EXPECT_FALSE(model.IsModified());

    // Accepting twice: one Modified record.
    model.OnGroupStatusChange(32, "Accepted");
    model.OnGroupStatusChange(32, "Accepted");
    EXPECT_EQ(model.GetGroups().at(1).GetGroupStatus(), "Accepted");
    ASSERT_EQ(model.GetRecordList().size(), 1);
    EXPECT_EQ(model.GetRecordList().at(0)->GetState(), TableInfoRecord::Modified);
    EXPECT_TRUE(model.IsModified());

    // Accepting, then leaving the same group: its one record becomes Deleted and carries "Removed".
    model.OnGroupStatusChange(41, "Accepted");
    model.RemoveRow(41, "Removed");
    EXPECT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.GetRecordList().size(), 2);
    // The row of group 41 has left the model, but its data live on in the change record. The
    // pointers belong to the model's records, so read them before SetGroups empties the list.
    const QList<AccountGroupInfo*> deleted = model.GetItems<AccountGroupInfo>(TableInfoRecord::Deleted);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.at(0)->GetGroupId(), 41);
    EXPECT_EQ(deleted.at(0)->GetGroupStatus(), "Removed");
    const QList<AccountGroupInfo*> modified = model.GetItems<AccountGroupInfo>(TableInfoRecord::Modified);
    ASSERT_EQ(modified.size(), 1);
    EXPECT_EQ(modified.at(0)->GetGroupId(), 32);

    // Leaving a group that never changed records it as Deleted.
    model.RemoveRow(33, "Removed");
    // Group 41 from the step above and group 33 now make two; the record of group 32 stays
    // Modified.
    EXPECT_EQ(model.GetItems<AccountGroupInfo>(TableInfoRecord::Deleted).size(), 2);

    // Setting the groups starts from a new baseline: the records of earlier changes are dropped
    // along with the old rows.
    model.SetGroups(groups());
    EXPECT_FALSE(model.IsModified());
    EXPECT_TRUE(model.GetRecordList().isEmpty());
}

// Reads through the proxy, so the names come in sorted order while the source model keeps its own.
// Column 2 carries a pair, of which the name is the first part.
QStringList namesInViewOrder(const kvo::GroupDetailSortFilterProxyModel& proxy)
{
    QStringList names;
    for (int row = 0; row < proxy.rowCount(); ++row) {
        names << proxy.index(row, 2).data().value<GroupDetailPair>().first;
    }
    return names;
}

TEST(GroupDetailSortFilterProxyModel, PendingFirstThenByNameWithoutCase)
{
    GroupDetailModel model;
    kvo::GroupDetailSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    model.SetGroups(groups());

    // Sorting by status (1) or action (3) puts the pending "Alpha harbour" and "beta crew" first
    // and orders each part by name. Sorting by name (2) ignores the status, and "alpha" precedes
    // "Alpha harbour" because it is the shorter of two names that begin alike.
    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList names;
    } cases[] = {
        {1, Qt::AscendingOrder, {"Alpha harbour", "beta crew", "alpha", "Planners", "Readers"}},
        {3, Qt::AscendingOrder, {"Alpha harbour", "beta crew", "alpha", "Planners", "Readers"}},
        {2, Qt::AscendingOrder, {"alpha", "Alpha harbour", "beta crew", "Planners", "Readers"}},
        {2, Qt::DescendingOrder, {"Readers", "Planners", "beta crew", "Alpha harbour", "alpha"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " order " << c.order);
        proxy.sort(c.column, c.order);
        EXPECT_EQ(namesInViewOrder(proxy), c.names);
    }
    // Two statuses that differ and are both not "Pending" compare as equal.
    EXPECT_FALSE(proxy.LessThanByStatus(0, 2, "Accepted", "Removed"));
    EXPECT_FALSE(proxy.LessThanByStatus(2, 0, "Removed", "Accepted"));
    // By name, row 0 "Planners" would come after row 1 "beta crew", so the true result comes from
    // the status texts passed in.
    EXPECT_TRUE(proxy.LessThanByStatus(0, 1, "Pending", "Accepted"));
    // The strings are not the pairs that the name column carries, so even "a" against "b" does not
    // count as less.
    EXPECT_FALSE(kvo::GroupDetailSortFilterProxyModel::LessThanByName(QString("a"), QString("b")));
}

} // namespace
