#pragma once
// The members of one group in "Assign Users to Groups": e-mail and role per row. New rows take an
// e-mail (typed, or picked from the account's users) and a role; e-mails are kept in lower case,
// and the e-mail of an account user ties the row to that user. An e-mail that another row shows
// already (letter case aside) is refused. Members who administer the account show "Admin" and
// cannot be changed; roles are otherwise a convenience, the service decides what a role may do.
//
// Change records follow TableInfoRecordsManager's rules; a removed row that was added since the
// last listing is dropped. Listed rows point into the dialog's list; rows added here belong to
// this widget until the next ClearRecords, which also lists the account's users again (and passes
// on a failure of that listing after the rows are gone). GUI thread only.

#include "service_plugin/Common/AccountGroupInfo.h"
#include "service_plugin/Common/AccountUserInfo.h"
#include "service_plugin/Common/GroupUserInfo.h"
#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Widgets/ServiceTableWidget.h"

#include <QMap>
#include <QPointer>
#include <QStyledItemDelegate>

#include <list>
#include <memory>

class QComboBox;
class Ui_GroupUserTableWidget;

namespace kvo {

class GroupUserTableWidget;

// The e-mail editor of a row: an editable chooser of the account's users' e-mails.
class YMR_SERVICE_EXPORT UserEmailDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit UserEmailDelegate(GroupUserTableWidget* table);
    ~UserEmailDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Hands a changed, trimmed e-mail to the table (SetUserEmail); never writes the model.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void SetUserEmail(const QString& email, int row);

public slots:
    // Commits the editor made last.
    void CommitData();

private:
    GroupUserTableWidget* m_table;
    mutable QPointer<QComboBox> m_lastEditor;
};

// The role editor of a row: the assignable roles; a choice is committed at once.
class YMR_SERVICE_EXPORT UserRoleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit UserRoleDelegate(GroupUserTableWidget* table);
    ~UserRoleDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void SetGroupUserRole(const QString& role, int row);

public slots:
    void CommitData();
};

class YMR_SERVICE_EXPORT GroupUserTableWidget : public ServiceTableWidget
{
    Q_OBJECT
public:
    enum Column
    {
        UserIdColumn,
        GroupIdColumn,
        EmailColumn,
        RoleColumn,
        CreationDateColumn,
        ModificationDateColumn,
        ModificationUserColumn,
        ColumnCount
    };

    GroupUserTableWidget(QWidget* parent, const AccessInfo& access);
    ~GroupUserTableWidget() override;

    void SelectFirstRow() override;
    void SetUpTable() override;
    void AddNewRecord() override;

    void ClearRecords() override;
    void AddRecord(ResourceInfo* item, TableInfoRecord::RecordState state) override;
    void DeleteRecord(const RecordEntry& entry) override;
    QList<RecordEntry> GetRecords(const QList<int>& rows) override;

    // The group whose members are shown; set before loading.
    void SetGroup(const AccountGroupInfo& group) { m_group = group; }
    const AccountGroupInfo& GetGroup() const { return m_group; }

    // False, after a warning, when a new row's e-mail is not valid; empty ones pass.
    bool ValidateNewEmails();
    // Has open e-mail editors hand in their text (before saving); the table stays editable.
    void CommitPendingEdits();
    // Stops the e-mail editors from changing the table for good: once saved, before closing.
    void StopEditing();
    // The account users' e-mails, as stored, in lower-case order.
    void FillEmailCombo(QComboBox* combo) const;
    // Writes an e-mail and user id into the row and its record; an account administrator's row
    // then shows "Admin" without an editor.
    void SetUserEmailAt(int row, const QString& email, int userId);

    QTableWidget* GetUserTable() const;

signals:
    void CanApplyChanged();
    void Refresh();
    void Apply();
    void Commit();

public slots:
    void SetUserEmail(const QString& email, int row);
    void SetGroupUserRole(const QString& role, int row);

protected slots:
    void OnSelectionChanged() override;

private:
    int rowUserId(int row) const;
    GroupUserInfo* memberOf(int userId) const;

    std::shared_ptr<Ui_GroupUserTableWidget> m_ui;
    AccountGroupInfo m_group;
    QMap<QString, AccountUserInfo> m_accountUsers;
    QMap<int, TableInfoRecord*> m_recordsByUserId;
    UserEmailDelegate* m_emailDelegate;
    UserRoleDelegate* m_roleDelegate;
    // Members added since the last listing; owned here.
    std::list<GroupUserInfo> m_addedMembers;
};

} // namespace kvo
