// The account table: editing trims, only the edit role writes, new rows get unique placeholder
// ids and the current access's host, and the row check names each problem.

#include "service_plugin/Core/AccountModel.h"
#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/Common/ServiceHooks.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using kvo::AccountModel;

// Only id and host are set; the account name stays at its default, which is enough for the row
// checks.
kvo::AccountInfo Account(const QString& id, const QString& host)
{
    kvo::AccountInfo account;
    account.SetAccountId(id);
    account.SetServiceHost(host);
    return account;
}

TEST(AccountModel, EditsTrimmedTextThroughTheEditRoleOnly)
{
    AccountModel model;
    EXPECT_EQ(model.GetStatusText(), "(Test Connection to update)");
    model.SetAccounts({Account("a", "h")});
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Service Host");
    // The spy is attached after SetAccounts, so it records only what the edits below emit.
    QSignalSpy edited(&model, &AccountModel::EditDataChanged);
    const QModelIndex name = model.index(0, AccountModel::AccountNameColumn);
    // The refused write must also stay silent: the single signal counted below belongs to the edit
    // that follows.
    EXPECT_FALSE(model.setData(name, "Display", Qt::DisplayRole));
    EXPECT_TRUE(model.setData(name, "  Test Town \t", Qt::EditRole));
    EXPECT_EQ(model.GetAccounts()[0].GetAccountName(), "Test Town");
    EXPECT_EQ(model.data(name, Qt::EditRole).toString(), "Test Town");
    EXPECT_FALSE(model.data(name, Qt::ToolTipRole).isValid());
    ASSERT_EQ(edited.size(), 1);
    EXPECT_TRUE(edited[0][1].toBool());
    EXPECT_TRUE(model.flags(name) & Qt::ItemIsEditable);
}

TEST(AccountModel, NewRowsGetAFreePlaceholderAndTheCurrentHost)
{
    // New rows take their host from this hook, port included, and not from the rows already in the
    // table.
    kvo::ServiceHooks::SetCurrentAccess([] { return kvo::AccessInfo("", "service.example:8443", ""); });
    AccountModel model;
    // With "NewAccountID2" taken, the first new row gets the bare "NewAccountID" and the second
    // skips 2 and gets "NewAccountID3". AddRow returns the index of the new row, here 1 and then
    // 2.
    model.SetAccounts({Account("NewAccountID2", "x")});
    EXPECT_EQ(model.AddRow(), 1);
    EXPECT_EQ(model.AddRow(), 2);
    EXPECT_EQ(model.GetAccounts()[1].GetAccountId(), "NewAccountID");
    EXPECT_EQ(model.GetAccounts()[2].GetAccountId(), "NewAccountID3");
    EXPECT_EQ(model.GetAccounts()[2].GetServiceHost(), "service.example:8443");
    // Row numbers outside the table are ignored by both calls, so the three rows remain.
    model.RemoveRow(7);
    model.SetAccount(-1, Account("y", "y"));
    EXPECT_EQ(model.rowCount(), 3);
    model.RemoveRow(0);
    EXPECT_EQ(model.GetAccounts()[0].GetAccountId(), "NewAccountID");
    // The hook is set through a static call and would outlast this test, so it is put back for
    // those that follow.
    kvo::ServiceHooks::Reset();
}

TEST(AccountModel, RowCheckNamesEachProblem)
{
    // Exactly 32 hexadecimal digits in mixed case, the form the check accepts; the bad ids below
    // are derived from it.
    const QString id = "0123456789abcdef0123456789ABCDEF";
    // A duplicate needs both id and host to match, without regard to case: the second row shares
    // the first one's id but not its host and is fine. The bad-host rows end in 1, 2 and 3 to keep
    // their ids valid and distinct. Problems are bit flags, so the last row reports two at once.
    const struct
    {
        const char* name;
        QString id;
        QString host;
        int problems;
    } cases[] = {
        {"fine", id, "nimbra.example", 0},
        {"fine with a port", id, "127.0.0.1:8443", 0},
        {"same id and host in other case", id.toLower(), "NIMBRA.example", AccountModel::DuplicateAccount},
        {"31 digits", id.left(31), "nimbra.example", AccountModel::InvalidAccountId},
        {"33 digits", id + "0", "nimbra.example", AccountModel::InvalidAccountId},
        {"not hexadecimal", QString(id).replace(0, 1, "g"), "nimbra.example", AccountModel::InvalidAccountId},
        {"empty host", id.left(31) + "1", "", AccountModel::InvalidServiceHost},
        {"host with a path", id.left(31) + "2", "nimbra.example/x", AccountModel::InvalidServiceHost},
        {"host with credentials", id.left(31) + "3", "u:p@nimbra.example", AccountModel::InvalidServiceHost},
        {"everything wrong", "x", "a b", AccountModel::InvalidAccountId | AccountModel::InvalidServiceHost},
    };
    AccountModel model;
    QList<kvo::AccountInfo> accounts;
    for (const auto& c : cases) {
        accounts << Account(c.id, c.host);
    }
    // All rows are loaded before the first check because the duplicate test compares a row with
    // the others in the table.
    model.SetAccounts(accounts);
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].name);
        // The first row collides with the third one.
        const int expected = row == 0 ? AccountModel::DuplicateAccount : cases[row].problems;
        EXPECT_EQ(model.CheckRow(row), expected);
    }
    // A row outside the table reports no problem, the same value as a row that is fine, so the
    // result does not tell a caller whether the row exists.
    EXPECT_EQ(model.CheckRow(99), 0);
}

} // namespace
