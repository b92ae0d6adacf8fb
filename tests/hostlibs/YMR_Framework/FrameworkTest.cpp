// The host framework's ribbon and action registry as plug-ins use them.

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/RibbonTabLayout.h"
#include "YMR_Framework/UiManager.h"

#include <QAction>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kvo::KvoMainWindow;
using kvo::RibbonTabLayout;

// A failed open is reported with EXPECT because the ASSERT macros return without a value and
// cannot stand in a function that returns one. The file is closed, and so written out, as the
// function ends, which lets callers read the path at once.
QString writeLayout(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// One tab with one group around the given buttons; an empty string gives a group without commands.
// The id and commands go in unescaped, so they have to be valid XML already.
QByteArray tab(const char* id, const char* commands)
{
    return QByteArray("<RibbonTab Id=\"") + id + "\" Header=\"H\"><RibbonGroup Header=\"G\">" + commands +
           "</RibbonGroup></RibbonTab>";
}

// One layout object serves all the reads on purpose: after the good file it holds id T, and each
// refused file must leave that in place. The unknown element between the two buttons of the first
// group is passed over without ending the group.
TEST(RibbonTabLayout, ReadsGroupsAndCommandsAndSaysWhyAFileIsRefused)
{
    QTemporaryDir dir;
    RibbonTabLayout layout;
    QString error;
    const QString good = writeLayout(dir, "good.xaml",
                                     "<RibbonTab Id=\"T\" Header=\"Tab\">"
                                     "<RibbonGroup Header=\"One\"><RibbonButton Command=\"a\"/><Other/>"
                                     "<RibbonButton Command=\"b\"/></RibbonGroup>"
                                     "<RibbonGroup Header=\"Two\"><RibbonButton Command=\"c\"/></RibbonGroup>"
                                     "</RibbonTab>");
    ASSERT_TRUE(RibbonTabLayout::Read(good, layout, &error)) << error.toStdString();
    EXPECT_EQ(layout.id, "T");
    EXPECT_EQ(layout.header, "Tab");
    ASSERT_EQ(layout.groups.size(), 2);
    EXPECT_EQ(layout.groups[0].header, "One");
    EXPECT_EQ(layout.groups[0].commands, QStringList({"a", "b"}));
    EXPECT_EQ(layout.groups[1].commands, QStringList({"c"}));

    const struct
    {
        const char* name;
        QByteArray text;
        const char* reason;
    } refused[] = {
        {"broken.xaml", "<RibbonTab Id=\"T\"><RibbonGroup>", "not valid XML"},
        {"other.xaml", "<Window/>", "holds no RibbonTab"},
        {"noid.xaml", "<RibbonTab Header=\"x\"/>", "names no tab id"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RibbonTabLayout::Read(writeLayout(dir, c.name, c.text), layout, &error));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        EXPECT_EQ(layout.id, "T") << "left as it was";
    }
    EXPECT_FALSE(RibbonTabLayout::Read(dir.filePath("missing.xaml"), layout, &error));
    EXPECT_TRUE(error.contains("cannot be read"));
}

TEST(KvoMainWindow, TabsGoNextToTheirNeighbourShowRegisteredCommandsAndCanBeReplaced)
{
    QTemporaryDir dir;
    KvoMainWindow window;
    auto* login = new QAction("Login", &window);
    auto* logout = new QAction("Logout", &window);
    window.RegisterCommand(L"cmd.login", login, &window);
    window.RegisterCommand(L"cmd.logout", logout, &window);
    EXPECT_EQ(window.FindCommand("cmd.login"), login);

    // No tab is called "none", and the tab is added all the same. C then goes in after A, and B
    // after A as well, which puts it between them: A, B, C.
    ASSERT_TRUE(window.InsertRibbonTab(writeLayout(dir, "a.xaml", tab("A", "")), "none"));
    ASSERT_TRUE(window.InsertRibbonTab(writeLayout(dir, "c.xaml", tab("C", "")), "A"));
    const QString b =
        writeLayout(dir, "b.xaml",
                    tab("B", "<RibbonButton Command=\"cmd.login\"/><RibbonButton Command=\"unknown\"/>"
                             "<RibbonButton Command=\"cmd.logout\"/>"));
    ASSERT_TRUE(window.InsertRibbonTab(b, "A"));
    EXPECT_EQ(window.RibbonTabIds(), QStringList({"A", "B", "C"}));
    // The command nobody registered is left out of the tab, and the insertion still succeeds.
    EXPECT_EQ(window.RibbonTabCommands("B"), QStringList({"cmd.login", "cmd.logout"}));
    ASSERT_TRUE(window.InsertRibbonTab(b, "C")); // the same id again: moved, not doubled
    EXPECT_EQ(window.RibbonTabIds(), QStringList({"A", "C", "B"}));

    // The spy is attached after the insertions, so the one signal it counts comes from choosing
    // the tab.
    QSignalSpy updates(&window, &KvoMainWindow::UpdateTab);
    window.SetCurrentRibbonTab("C");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.at(0).at(0).toString(), "C");

    window.RemoveRibbonTab("B");
    // Removing a tab that is already gone changes nothing.
    window.RemoveRibbonTab("B");
    EXPECT_EQ(window.RibbonTabIds(), QStringList({"A", "C"}));
    // The window must forget a command whose action is deleted, or the lookup would return a
    // dangling pointer. The action was a child of the window and leaves it by being deleted.
    delete logout;
    EXPECT_EQ(window.FindCommand("cmd.logout"), nullptr);
}

// The rule and the trigger refer to locals of the test, and the action is held by a pointer so
// that it can end before the window and the application do.
TEST(UiManager, TriggersAndEnableRulesLiveAsLongAsTheirAction)
{
    kvo::KvoApplication app;
    KvoMainWindow window;
    app.SetMainWindow(&window);
    kvo::UiManager& ui = *app.GetUiManager();
    bool signedIn = false;
    int triggered = 0;
    auto action = std::make_unique<QAction>("Login");
    ui.RegisterAction(
        action.get(), [&] { ++triggered; }, [&](QAction* a) { a->setEnabled(!signedIn); });
    EXPECT_TRUE(action->isEnabled()) << "the rule runs at registration";

    signedIn = true;
    // Rules are not polled: the changed flag has no effect until the window refreshes its
    // commands.
    EXPECT_TRUE(action->isEnabled());
    window.RefreshCommands();
    EXPECT_FALSE(action->isEnabled());
    // Qt does not trigger a disabled action, so it is enabled by hand to reach the handler.
    action->setEnabled(true);
    action->trigger();
    EXPECT_EQ(triggered, 1);

    // The address serves only as a key for the lookup after the action is gone; it is never
    // dereferenced.
    QAction* raw = action.get();
    action.reset();
    EXPECT_FALSE(ui.IsRegistered(raw));
    // A rule left behind would call setEnabled on the deleted action here.
    ui.UpdateAll(); // nothing left to run
}

// The rules must run after the handler has returned, not before it: publish sets the flag, then
// its own rule turns it off and the rule of synchronize, a different action, turns that one on. No
// main window is set, so this does not depend on one.
TEST(UiManager, EveryRuleRunsAgainOnceACommandHasReturned)
{
    kvo::KvoApplication app;
    kvo::UiManager& ui = *app.GetUiManager();
    bool published = false;
    QAction publish("Publish");
    QAction synchronize("Synchronize");
    ui.RegisterAction(
        &publish, [&] { published = true; }, [&](QAction* a) { a->setEnabled(!published); });
    ui.RegisterAction(
        &synchronize, [] {}, [&](QAction* a) { a->setEnabled(published); });
    EXPECT_TRUE(publish.isEnabled());
    EXPECT_FALSE(synchronize.isEnabled());
    // The publish changed what both commands may do: nobody has to ask the host for an update.
    publish.trigger();
    EXPECT_FALSE(publish.isEnabled());
    EXPECT_TRUE(synchronize.isEnabled());
}

} // namespace
