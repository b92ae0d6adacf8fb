// The online models dialog against nimbra-local: the "@proposals" listing as a tree, an empty
// group, the history with its details, a cancelled download, deleting, and the busy rule of its
// list request; the tree's sort rule on a tree of its own.

#include "ModelDialogServer.h"

#include "service_plugin/Dialogs/ManageModelsDialog.h"
#include "service_plugin/Dialogs/ModelHistoryModel.h"
#include "service_plugin/Dialogs/UpdateDetailsDialog.h"
#include "service_plugin/Widgets/ErrorMessageWidget.h"

#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/SaveAsCityDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kvo::ManageModelsDialog;
using kvo::QSortedTreeWidgetItem;

// Lists the direct children in their current order, first column only; deeper levels are left out.
QStringList texts(const QTreeWidgetItem* parent)
{
    QStringList list;
    for (int i = 0; i < parent->childCount(); ++i) {
        list << parent->child(i)->text(0);
    }
    return list;
}

TEST(QSortedTreeWidgetItem, MasterStaysFirstInBothOrders)
{
    QTreeWidget tree;
    tree.setSortingEnabled(true);
    for (const char* name : {"harbour (1 KB)", "Airport (2 KB)", "bridge (3 KB)"}) {
        // The items are created with their parent, which then owns them. The outer ones have the
        // type Model and the inner ones the default type, and each model gets the same four
        // proposals, so it does not matter which model a sort puts on top.
        auto* model = new QSortedTreeWidgetItem(&tree, QSortedTreeWidgetItem::Model);
        model->setText(0, name);
        for (const char* proposal : {"beta", "master", "Alpha", "Gamma"}) {
            (new QSortedTreeWidgetItem(model))->setText(0, proposal);
        }
    }
    tree.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(texts(tree.invisibleRootItem()),
              (QStringList{"Airport (2 KB)", "bridge (3 KB)", "harbour (1 KB)"}));
    // Behind "master" the proposals go by name without regard to case; with case, "Gamma" would
    // come before "beta".
    EXPECT_EQ(texts(tree.topLevelItem(0)), (QStringList{"master", "Alpha", "beta", "Gamma"}));
    tree.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(texts(tree.invisibleRootItem()),
              (QStringList{"harbour (1 KB)", "bridge (3 KB)", "Airport (2 KB)"}));
    // Qt sorts in descending order by swapping the two items it compares, so a plain less-than
    // would send "master" to the end. The comparison therefore has to take the sort order into
    // account.
    EXPECT_EQ(texts(tree.topLevelItem(0)), (QStringList{"master", "Gamma", "beta", "Alpha"}));
}

class OnlineModels : public ymrtest::ModelDialogServer
{
protected:
    // Waits until the dialog's list request has been answered.
    static void WaitForList(ManageModelsDialog& dialog)
    {
        // Waits at most 400 times 25 ms, about 10 seconds. qWait keeps the event loop running,
        // without which the answer could not arrive. A failed assertion below leaves this helper
        // only, and the calling test goes on.
        for (int i = 0; i < 400 && dialog.IsBusy(); ++i) {
            QTest::qWait(25);
        }
        ASSERT_FALSE(dialog.IsBusy());
    }
    static QTreeWidget* Tree(ManageModelsDialog& dialog)
    {
        return dialog.findChild<QTreeWidget*>("modelTree");
    }
    // Matches by prefix because the item's text also holds the size, as in "harbour (4.88 KB)".
    // Returns null when nothing matches, so callers assert the result before using it.
    static QTreeWidgetItem* TopItem(ManageModelsDialog& dialog, const QString& prefix)
    {
        QTreeWidget* tree = Tree(dialog);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->text(0).startsWith(prefix)) {
                return tree->topLevelItem(i);
            }
        }
        return nullptr;
    }
    // Qt reports a widget as disabled while its dialog is disabled, as this one is during the list
    // request, so wait for the list before asking.
    static bool Enabled(ManageModelsDialog& dialog, const char* name)
    {
        return dialog.findChild<QWidget*>(name)->isEnabled();
    }
    // Runs action once the next modal dialog is up.
    static void WhenModal(std::function<void(QWidget*)> action)
    {
        // Call this before the click or call that opens the dialog, since that one blocks until
        // the dialog is closed. The timer fires from the event loop the modal dialog runs, and the
        // action must close the dialog or the test hangs. What the action captures by reference
        // has to live until then.
        QTimer::singleShot(0, [action] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            action(QApplication::activeModalWidget());
        });
    }
};

TEST_F(OnlineModels, ListsTheGroupsModelsWithTheirProposals)
{
    SignInAs("member.mia");
    ManageModelsDialog dialog(nullptr, Access(AlphaTown(), 31));
    // The constructor itself sends the list request, so the dialog is busy and disabled before the
    // event loop has run.
    EXPECT_TRUE(dialog.IsBusy());
    EXPECT_FALSE(dialog.isEnabled());
    // Closing while the list request is out is refused.
    dialog.show();
    EXPECT_FALSE(dialog.close());
    WaitForList(dialog);
    EXPECT_TRUE(dialog.isEnabled());

    QList<QJsonDocument> bodies;
    // The assertion also guards the body read below: exactly one request may have gone out for the
    // list.
    ASSERT_EQ(Requests("/model$", &bodies), QStringList{"POST /api/account/@me/group/31/model"});
    EXPECT_EQ(bodies[0].object().value("ResourceFilter").toString(), "@proposals");

    QTreeWidget* tree = Tree(dialog);
    EXPECT_EQ(texts(tree->invisibleRootItem()), (QStringList{"Airport (2.93 KB)", "harbour (4.88 KB)"}));
    // The header adds up the group: 2.93 KB and 4.88 KB give 7.81 KB.
    EXPECT_EQ(tree->headerItem()->text(0), "Planners (7.81 KB)");
    EXPECT_FALSE(tree->font().italic());
    QTreeWidgetItem* harbour = TopItem(dialog, "harbour");
    ASSERT_TRUE(harbour);
    EXPECT_EQ(texts(harbour), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(harbour->child(0)->data(0, QSortedTreeWidgetItem::Sha1Role).toString(),
              "a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");
    // The model id sits on the model's item, while the hash above is read from a proposal's item.
    EXPECT_EQ(harbour->data(0, QSortedTreeWidgetItem::ModelIdRole).toInt(), 51);
    EXPECT_TRUE(
        dialog.findChild<QLabel*>("labelRemainingSpace")->text().startsWith("Remaining online space: "));
    EXPECT_TRUE(Enabled(dialog, "btnExpandAll"));

    // An answer nobody waits for changes nothing.
    tree->setCurrentItem(harbour);
    // Calls the finished handler by hand while no request is out. Had it rebuilt the tree, the
    // current item would no longer be the same object.
    dialog.OnOpListUserModelsFinished();
    EXPECT_EQ(tree->currentItem(), harbour);
    EXPECT_TRUE(dialog.isEnabled());
}

TEST_F(OnlineModels, AnEmptyGroupShowsThePlaceholder)
{
    SignInAs("member.mia");
    ManageModelsDialog dialog(nullptr, Access(AlphaTown(), 35));
    WaitForList(dialog);
    QTreeWidget* tree = Tree(dialog);
    // The placeholder is a real top-level item, so the count is 1 and not 0. Without item flags it
    // can be neither selected nor used.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "No models found.");
    EXPECT_EQ(tree->topLevelItem(0)->flags(), Qt::NoItemFlags);
    EXPECT_TRUE(tree->font().italic());
    EXPECT_EQ(tree->headerItem()->text(0), "Empty (0 bytes)");
    EXPECT_FALSE(Enabled(dialog, "btnExpandAll"));
    EXPECT_FALSE(Enabled(dialog, "btnCollapseAll"));
    EXPECT_FALSE(Enabled(dialog, "toolButtonDownload"));
    EXPECT_EQ(dialog.GetHistoryModel()->rowCount(), 0);
}

TEST_F(OnlineModels, HistoryOfAModelAndItsDetails)
{
    SignInAs("member.mia");
    ManageModelsDialog dialog(nullptr, Access(AlphaTown(), 31));
    WaitForList(dialog);
    QTreeWidgetItem* harbour = TopItem(dialog, "harbour");
    ASSERT_TRUE(harbour);
    // Making the item current fills the history. The rows are read without a wait, so they must be
    // there when this call returns. The title takes the bare name, without the size shown in the
    // tree.
    Tree(dialog)->setCurrentItem(harbour);
    EXPECT_EQ(dialog.findChild<QGroupBox*>("modelHistory")->title(), "harbour History");
    EXPECT_TRUE(Enabled(dialog, "toolButtonDownload"));
    EXPECT_TRUE(Enabled(dialog, "toolButtonDelete"));
    kvo::ModelHistoryModel* history = dialog.GetHistoryModel();
    ASSERT_EQ(history->rowCount(), 3);
    // Details needs a selected history row, and choosing a model selects none.
    EXPECT_FALSE(Enabled(dialog, "btnDetails"));

    auto* table = dialog.findChild<QTableView*>("historyTable");
    table->selectRow(1);
    EXPECT_TRUE(Enabled(dialog, "btnDetails"));
    QString shownAuthor;
    int selectedAfterNext = -1;
    // Queued before the click below, which returns only after the details dialog is closed. The
    // action steps from row 1 to row 2 and notes the table's row while the dialog is still open.
    WhenModal([&](QWidget* modal) {
        auto* details = qobject_cast<kvo::UpdateDetailsDialog*>(modal);
        ASSERT_TRUE(details);
        shownAuthor = details->findChild<QLineEdit*>("authorEdit")->text();
        details->findChild<QToolButton*>("btnNext")->click();
        selectedAfterNext = table->currentIndex().row();
        details->reject();
    });
    dialog.findChild<QPushButton*>("btnDetails")->click();
    // The author of row 1 shows that the dialog opened on the selected row and not on the first.
    EXPECT_EQ(shownAuthor, history->data(history->index(1, 1)).toString());
    EXPECT_EQ(selectedAfterNext, 2);

    // A proposal's history; the proposal may be deleted, a placeholder offers nothing.
    Tree(dialog)->setCurrentItem(harbour->child(0));
    EXPECT_EQ(dialog.findChild<QGroupBox*>("modelHistory")->title(), "harbour : Alpha History");
    // Download is offered for a model but not for a proposal, whereas both can be deleted.
    EXPECT_FALSE(Enabled(dialog, "toolButtonDownload"));
    EXPECT_TRUE(Enabled(dialog, "toolButtonDelete"));
    EXPECT_FALSE(Enabled(dialog, "btnDetails"));
}

TEST_F(OnlineModels, ACancelledOrRefusedDownloadIsCode0x109WithoutAMessage)
{
    SignInAs("member.mia");
    QString proposed;
    // The Save As dialog opens inside DownloadModel, so the action that notes the proposed name
    // and cancels has to be queued first.
    WhenModal([&](QWidget* modal) {
        auto* saveAs = qobject_cast<kvo::SaveAsCityDialog*>(modal);
        ASSERT_TRUE(saveAs);
        proposed = saveAs->name();
        saveAs->reject();
    });
    // The name holds dots, slashes and a colon. They must all drop out of the proposed file name,
    // which joins "Har" and "bour" to "Harbour".
    kvo::ModelInfo model(31, 51, "../Har/bour:");
    kvo::ServiceOperationResult result =
        ManageModelsDialog::DownloadModel(nullptr, &m_app, Access(AlphaTown(), 31), model);
    EXPECT_EQ(result.code, 0x109);
    EXPECT_TRUE(result.message.isEmpty());
    // The online name became a plain file name.
    EXPECT_EQ(proposed, "Harbour");

    // The host refuses to close the open document: nothing is asked.
    kvo::KvoDocument open("Town", m_dir.filePath("Town.sqlite"));
    m_app.SetActiveDocument(&open);
    // The closer returns false, so the download has to end before Save As opens. No action is
    // queued for a dialog this time, and one that opened would wait for an answer.
    m_app.SetDocumentCloser([](kvo::KvoDocument*) { return false; });
    result = ManageModelsDialog::DownloadModel(nullptr, &m_app, Access(AlphaTown(), 31), model);
    EXPECT_EQ(result.code, 0x109);
    EXPECT_TRUE(m_boxes.Take().isEmpty());
    // The pattern matches any path, so neither the cancelled nor the refused download sent a
    // request.
    EXPECT_TRUE(Requests(".").isEmpty());
    // The document is local to this test while the application belongs to the fixture and outlives
    // it, so the pointer is taken back first.
    m_app.SetActiveDocument(nullptr);
}

TEST_F(OnlineModels, DeletingAProposalAskedNoSendsNothingAndARefusalKeepsTheTree)
{
    SignInAs("member.mia");
    ManageModelsDialog dialog(nullptr, Access(AlphaTown(), 31));
    WaitForList(dialog);
    QTreeWidgetItem* harbour = TopItem(dialog, "harbour");
    ASSERT_TRUE(harbour);
    // Child 1 is "beta", since the proposals are listed as "Alpha", "beta".
    Tree(dialog)->setCurrentItem(harbour->child(1));
    // The answer is set before the click because the question is asked and answered while click()
    // runs.
    m_boxes.Answer(QMessageBox::No);
    dialog.findChild<QToolButton*>("toolButtonDelete")->click();
    EXPECT_EQ(m_boxes.Take(), QStringList{"Delete Proposal | Delete the proposal \"beta\"?"});
    EXPECT_TRUE(Requests("/proposal").isEmpty());

    // The service refuses: the warning names the failure and the tree stays.
    Server().AddFault({{"Method", "DELETE"},
                       {"Path", "/api/account/@me/group/31/model/51/proposal"},
                       {"Status", 403},
                       {"ContentType", "application/json"},
                       {"Body", "{\"ErrorCode\": 1538, \"Message\": \"You may not delete it.\"}"}});
    m_boxes.Answer(QMessageBox::Yes);
    dialog.findChild<QToolButton*>("toolButtonDelete")->click();
    const QStringList shown = m_boxes.Take();
    // The two boxes are the question and the warning. Take() empties its list, so the question
    // answered with No is not counted again, and the assertion guards the access to shown[1].
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith("Delete Proposal Failed | ")) << shown[1].toStdString();
    WaitForList(dialog);
    // The item is looked up again because a new listing replaces the tree's items, after which the
    // earlier pointer must not be used.
    harbour = TopItem(dialog, "harbour");
    ASSERT_TRUE(harbour);
    EXPECT_EQ(texts(harbour), (QStringList{"Alpha", "beta"}));
}

TEST_F(OnlineModels, AModelDeletionWithoutTheRightIsNotListedAgain)
{
    SignInAs("reader.rita");
    ManageModelsDialog dialog(nullptr, Access(AlphaTown(), 31));
    WaitForList(dialog);
    QTreeWidgetItem* airport = TopItem(dialog, "Airport");
    ASSERT_TRUE(airport);
    Tree(dialog)->setCurrentItem(airport);
    Requests(".");
    m_boxes.Answer(QMessageBox::Yes);
    dialog.findChild<QToolButton*>("toolButtonDelete")->click();
    const QStringList shown = m_boxes.Take();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], "Delete Model | Delete the model \"Airport\" from group \"Planners\"?");
    EXPECT_TRUE(shown[1].startsWith("Delete Model Failed | ")) << shown[1].toStdString();
    // Not listed again: no request is out and the tree holds the same items.
    EXPECT_FALSE(dialog.IsBusy());
    // Compares the item itself and not its text, because a rebuilt tree would show the same text
    // on a new item.
    EXPECT_EQ(TopItem(dialog, "Airport"), airport);
}

} // namespace
