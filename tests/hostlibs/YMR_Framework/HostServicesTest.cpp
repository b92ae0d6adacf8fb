// The host services the plug-ins lean on: the modal wait, the progress window and its cancel, the
// save-as dialog's checks, the active document.

#include "YMR_Core/Progress.h"
#include "YMR_Framework/Async.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoMainWindow.h"
#include "YMR_Framework/ProgressDialogEx.h"
#include "YMR_Framework/SaveAsCityDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Watch returns only when the task has ended, which is why the task may refer to locals of the
// test and why ranOn and servedOn can be read afterwards without a lock.
TEST(AsyncWatch, TheTaskRunsElsewhereWhileTheWaitingThreadServesQueuedCalls)
{
    QThread* waiting = QThread::currentThread();
    QThread* ranOn = nullptr;
    QThread* servedOn = nullptr;
    // Made on the waiting thread and so belonging to it, which is what sends the queued call
    // there. Were the task run on this same thread, the blocking call would deadlock.
    QObject receiver;
    kvo::Async::Watch(
        [&] {
            ranOn = QThread::currentThread();
            // A blocking call into the waiting thread: only a serving event loop answers it.
            QMetaObject::invokeMethod(
                &receiver, [&] { servedOn = QThread::currentThread(); }, Qt::BlockingQueuedConnection);
        },
        QStringLiteral("Working"));
    EXPECT_NE(ranOn, waiting);
    EXPECT_EQ(servedOn, waiting);

    // A task that ends at once, and one that throws: the failure reaches the caller.
    kvo::Async::Watch([] {}, QString());
    EXPECT_THROW(kvo::Async::Watch([] { throw std::runtime_error("broken"); }, QString()),
                 std::runtime_error);
}

// Listeners are nested here: outer is installed first, the progress window puts itself in its
// place while it lives, and outer must be back once the window is gone. The count in outerChanges
// shows which reports reached it.
TEST(ProgressWindow, ShowsWorkerReportsAndItsCancelInterruptsThem)
{
    kvo::Progress::Listener outer;
    int outerChanges = 0;
    outer.changed = [&outerChanges](const kvo::Progress&) { ++outerChanges; };
    const kvo::Progress::Listener before = kvo::Progress::SetListener(outer);
    {
        kvo::ProgressDialogEx window(QStringLiteral("Publishing"), nullptr, true);
        kvo::Async::Watch(
            [] {
                // The report lives and ends on the worker thread, while the window belongs to the
                // waiting one. The total is large on purpose: 250000000 times 1000 does not fit in
                // 32 bits, and the window must still show 250 permille.
                kvo::Progress progress(L"Uploading", 1000000000, 1, true);
                progress.updateValue(250000000);
            },
            QString());
        // Lets the waiting thread handle what the worker's report left queued before the window is
        // looked at.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.GetPermille(), 250);
        EXPECT_FALSE(window.WasCanceled());

        // Made before the click, to show that a cancel also reaches a report already running.
        kvo::Progress running(L"Downloading", 100, 1, true);
        EXPECT_FALSE(running.isInterrupted());
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QProgressDialog*>(w)) {
                ++windows;
                // The label still shows the worker's text although a newer report exists, as no
                // events have been processed since that one was made.
                EXPECT_EQ(shown->labelText(), "Uploading");
                QPushButton* cancel = shown->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                // The click is handled within this call, so the cancel can be checked without
                // processing events.
                cancel->click();
            }
        }
        EXPECT_EQ(windows, 1);
        EXPECT_TRUE(window.WasCanceled());
        EXPECT_TRUE(running.isInterrupted());
        // A report that may not be canceled (a clean-up after the cancel) runs on.
        kvo::Progress cleanUp(L"Deleting", 100, 0, true);
        EXPECT_FALSE(cleanUp.isInterrupted());
    }
    // The window gave the listener back.
    {
        kvo::Progress after(L"Later", 10, 0, true);
        after.updateValue(5);
        EXPECT_FALSE(after.isInterrupted());
    }
    // One call in all: the reports made while the window stood did not reach outer, and making and
    // updating the later report raised a single change between them.
    EXPECT_EQ(outerChanges, 1);
    // The callback of outer refers to a local counter, so the listener found at the start goes
    // back in before that counter ends.
    kvo::Progress::SetListener(before);
}

// The text the one shown progress or wait window shows, drawn beside a plain-text label of the
// same text, font and size: the same pixels when the window shows the text as written.
void expectShownAsWritten(const QString& text)
{
    SCOPED_TRACE(text.toStdString());
    // Only visible windows count, and exactly one is expected; a window left over from an earlier
    // step would fail the size check below.
    QList<QProgressDialog*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QProgressDialog*>(w); window && window->isVisible()) {
            windows << window;
        }
    }
    ASSERT_EQ(windows.size(), 1);
    // The stored text must be the plain one as well, so escaping the markup before setting it
    // would not pass. This check alone is not enough: a label that reads "<b>Harbour</b>" as rich
    // text still returns the same string but draws a bold word.
    EXPECT_EQ(windows[0]->labelText(), text);
    const QList<QLabel*> labels = windows[0]->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    QLabel* shown = labels[0];
    QLabel written;
    // A label guesses the format by default; fixing it to plain text makes this the reference in
    // which tags and entities appear as characters.
    written.setTextFormat(Qt::PlainText);
    written.setText(text);
    // Everything else that shapes the drawing is copied from the shown label, so that differing
    // pixels can only come from how the text was understood.
    written.setFont(shown->font());
    written.setAlignment(shown->alignment());
    written.setWordWrap(shown->wordWrap());
    written.resize(shown->size());
    // The texts alone, without the windows' backgrounds.
    const auto drawn = [](QLabel& label) {
        QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
        // A new image holds uninitialised pixels, which would make two equal drawings compare as
        // different.
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    EXPECT_EQ(drawn(*shown), drawn(written));
}

// Account, model and scenario names in the texts of the progress window and of the wait.
TEST(ProgressWindow, NamesInItsTextsShowAsWritten)
{
    // Each name would change if taken as markup: bold, an image, an entity that becomes a bare
    // ampersand, a coloured paragraph. The ampersands before a letter or a space would suffer
    // where a text is read for shortcut keys.
    const QString names[] = {QStringLiteral("<b>Harbour</b>"),
                             QStringLiteral("<img src=\"x.png\"> & <i>co</i>"),
                             QStringLiteral("&Tom & Jerry"), QStringLiteral("A & B &amp; C"),
                             QStringLiteral("<p style='color:red'>West</p>")};
    kvo::KvoApplication app;
    app.SetInteractive(true);
    for (const QString& name : names) {
        const QString opening = QStringLiteral("Obtaining Scenario List From ") + name;
        {
            // The window ends with this block, before the wait opens its own, since the check
            // accepts just one visible window. The report is declared after it and so ends first.
            kvo::ProgressDialogEx window(opening, nullptr, true);
            QCoreApplication::processEvents();
            expectShownAsWritten(opening);
            kvo::Progress report((QStringLiteral("Downloading ") + name).toStdWString(), 10, 1, true);
            // The text of the new report reaches the label only when events are processed.
            QCoreApplication::processEvents();
            expectShownAsWritten(QStringLiteral("Downloading ") + name);
        }
        // The wait's window, looked at from its task through the waiting thread's loop.
        const QString waiting = QStringLiteral("Deleting ") + name;
        // Widgets may be touched only on the thread that runs the interface, so the task hands the
        // check over to this object's thread and blocks until it is done. The wait's window is up
        // during that time.
        QObject inspector;
        kvo::Async::Watch(
            [&] {
                QMetaObject::invokeMethod(
                    &inspector, [&] { expectShownAsWritten(waiting); }, Qt::BlockingQueuedConnection);
            },
            waiting);
    }
}

// The path given to the dialog is split in two: the file name without its ending fills the name,
// the rest the folder. The OK button follows the fields as they change.
TEST(SaveAsDialog, NameAndFolderFromThePathAndOnlyPlainNamesAccepted)
{
    QTemporaryDir dir;
    // The dialog's folder is compared as text, so the expected one is brought to the same cleaned
    // form.
    const QString folder = QDir::cleanPath(dir.path());
    kvo::SaveAsCityDialog dialog(folder + QStringLiteral("/Harbour.sqlite"), nullptr);
    EXPECT_EQ(dialog.name(), "Harbour");
    EXPECT_EQ(dialog.location(), folder);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(ok->isEnabled());

    QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    // Names that would lead out of the folder or into another one, then an empty one and one of
    // blanks only; each must turn OK off at once.
    for (const char* name : {"..", "../Harbour", "a/b", "", "   "}) {
        SCOPED_TRACE(name);
        edits[0]->setText(QString::fromLatin1(name));
        EXPECT_FALSE(ok->isEnabled());
    }
    // Blanks around a name are dropped by the getter, while those inside it stay.
    edits[0]->setText(QStringLiteral(" New Town "));
    EXPECT_EQ(dialog.name(), "New Town");
    // The name is a good one by now, so it is the folder that does not exist which keeps OK off.
    edits[1]->setText(folder + QStringLiteral("/missing"));
    EXPECT_FALSE(ok->isEnabled());

    dialog.setNameReadOnly(true);
    EXPECT_TRUE(edits[0]->isReadOnly());
    // When the path is an existing folder, its last part is not taken for a file name: the name
    // stays empty and the whole path is the location.
    kvo::SaveAsCityDialog onFolder(folder, nullptr);
    EXPECT_EQ(onFolder.name(), "");
    EXPECT_EQ(onFolder.location(), folder);
}

// The document, the settings and the callbacks are all supplied by the host, and the test goes
// through what happens before and after each is set. The settings are declared before the
// application that holds a pointer to them, so they outlive it.
TEST(ActiveDocument, ClosingAsksTheHostAndTheDefaultFolderIsASetting)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("host.ini")), QSettings::IniFormat);
    kvo::KvoApplication app;
    app.SetSettings(&settings);
    // With no document open there is nothing to ask about, and closing counts as done.
    EXPECT_TRUE(app.CloseActiveDocument());

    kvo::KvoDocument document(QStringLiteral("Harbour"), dir.filePath(QStringLiteral("Harbour.sqlite")));
    // Without an action from the host a reload reports failure; afterwards it returns what the
    // action returns, here true as the counter goes from 0 to 1.
    EXPECT_FALSE(document.Reload());
    int reloads = 0;
    document.SetReloadAction([&reloads] { return ++reloads > 0; });
    EXPECT_TRUE(document.Reload());
    QStringList proposals;
    QString error;
    // Likewise the proposals: with no lister set the call fails and gives an error text.
    EXPECT_FALSE(document.GetProposalHandler().GetProposals(proposals, error));
    EXPECT_FALSE(error.isEmpty());
    document.GetProposalHandler().SetLister([](QStringList& names, QString&) {
        names << QStringLiteral("master") << QStringLiteral("night");
        return true;
    });
    EXPECT_TRUE(document.GetProposalHandler().GetProposals(proposals, error));
    EXPECT_EQ(proposals.size(), 2);

    app.SetActiveDocument(&document);
    bool allow = false;
    // The closer only answers whether the document may go. On false the document stays active; on
    // true the application itself clears the active document, which this closer never does.
    app.SetDocumentCloser([&allow](kvo::KvoDocument*) { return allow; });
    EXPECT_FALSE(app.CloseActiveDocument());
    EXPECT_EQ(app.GetActiveDocument(), &document);
    allow = true;
    EXPECT_TRUE(app.CloseActiveDocument());
    EXPECT_EQ(app.GetActiveDocument(), nullptr);

    EXPECT_TRUE(app.GetDefaultModelFolder().endsWith(QLatin1String("/Models")));
    // The folder is looked up again on each call, so the new setting takes effect at once. Its
    // trailing slash is cleaned away: ".../models/" comes back as ".../models".
    settings.setValue(QStringLiteral("DefaultModelFolder"), dir.path() + QStringLiteral("/models/"));
    EXPECT_EQ(app.GetDefaultModelFolder(), QDir::cleanPath(dir.path() + QStringLiteral("/models")));
}

TEST(ActiveDocument, ChangesAreAnnouncedAndAClosingDocumentWhileItsModelLives)
{
    kvo::KvoApplication app;
    QList<kvo::KvoDocument*> announced;
    // What a listener sees of the document's model when it hears of the change.
    QList<bool> modelAlive;
    QObject::connect(&app, &kvo::KvoApplication::DocumentActivated, [&](kvo::KvoDocument* document) {
        announced << document;
        modelAlive << (app.GetActiveDocument() == document);
    });
    // Held by a plain pointer because the test deletes it by hand while it is the active document.
    auto* first = new kvo::KvoDocument(QStringLiteral("A"), QStringLiteral("a.sqlite"));
    first->SetCityModel(std::make_unique<kvo::ModelCity>());
    kvo::ModelCity* model = first->GetCityModel();
    bool modelSeenOnClose = false;
    // Qt calls slots in the order they were connected, so the listener above has already added its
    // entry when this one runs. The closing is the fourth announcement, hence the 4.
    QObject::connect(&app, &kvo::KvoApplication::DocumentActivated, [&](kvo::KvoDocument* document) {
        if (!document && announced.size() == 4) {
            // The closing document still holds its model while the store lets go of it.
            modelSeenOnClose = first->GetCityModel() == model;
        }
    });
    app.SetActiveDocument(first);
    // Activating the document that is active already announces nothing, so the four calls here
    // give three entries.
    app.SetActiveDocument(first);
    kvo::KvoDocument second(QStringLiteral("B"), QStringLiteral("b.sqlite"));
    app.SetActiveDocument(&second);
    app.SetActiveDocument(first);
    ASSERT_EQ(announced, (QList<kvo::KvoDocument*>{first, &second, first}));
    // Deleting the active document announces null rather than moving on to the second one, which
    // is still open. The pointer comparison in the listener needs the model to be held until that
    // announcement is over.
    delete first;
    EXPECT_EQ(announced.size(), 4);
    EXPECT_EQ(announced.last(), nullptr);
    EXPECT_TRUE(modelSeenOnClose);
    EXPECT_EQ(app.GetActiveDocument(), nullptr);
    // An inactive document closes silently.
    {
        kvo::KvoDocument third(QStringLiteral("C"), QStringLiteral("c.sqlite"));
    }
    EXPECT_EQ(announced.size(), 4);
}

TEST(Ribbon, ButtonsGoIntoTheirGroupAndMissingTabsAreMade)
{
    kvo::KvoMainWindow window;
    QAction first(QStringLiteral("Scenarios"), nullptr);
    first.setObjectName(QStringLiteral("Scenarios.Action"));
    QAction second(QStringLiteral("Other"), nullptr);
    second.setObjectName(QStringLiteral("Other.Action"));
    EXPECT_FALSE(window.HasRibbonTab(QStringLiteral("ID_Tab_Present")));
    // A button without an action is refused.
    EXPECT_FALSE(window.AddRibbonButton(QStringLiteral("ID_Tab_Present"), QStringLiteral("ID_Storytelling"),
                                        QStringLiteral("x"), QString(), QString(), QString(), nullptr,
                                        QPixmap(), true));
    // Neither the tab nor the group exists yet, and this call makes both. The second call finds
    // them and adds its button after the first, as the single group and the order of the buttons
    // show.
    EXPECT_TRUE(window.AddRibbonButton(QStringLiteral("ID_Tab_Present"), QStringLiteral("ID_Storytelling"),
                                       QStringLiteral("Scenarios"), QString(), QStringLiteral("Show"),
                                       QStringLiteral("SC"), &first, QPixmap(), true));
    EXPECT_TRUE(window.AddRibbonButton(QStringLiteral("ID_Tab_Present"), QStringLiteral("ID_Storytelling"),
                                       QStringLiteral("Other"), QStringLiteral("Two\nLines"), QString(),
                                       QString(), &second, QPixmap(), false));
    EXPECT_TRUE(window.HasRibbonTab(QStringLiteral("ID_Tab_Present")));
    // The commands are listed by the object names of their actions, not by the texts on the
    // buttons.
    EXPECT_EQ(window.RibbonTabCommands(QStringLiteral("ID_Tab_Present")),
              QStringList({QStringLiteral("Scenarios.Action"), QStringLiteral("Other.Action")}));
    // The group box carries the group id as its object name, which is how it can be found here.
    const QList<QGroupBox*> groups = window.findChildren<QGroupBox*>(QStringLiteral("ID_Storytelling"));
    ASSERT_EQ(groups.size(), 1);
    const QList<QToolButton*> buttons = groups.first()->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->defaultAction(), &first);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Show"));
    // A text given for the button takes the place of the action's own, line break included.
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("Two\nLines"));

    // The host's own tab and group show their titles, an id it does not know its words.
    EXPECT_EQ(groups.first()->title(), QStringLiteral("Storytelling"));
    // The same action may stand on a second tab; the button on the first one is not moved.
    EXPECT_TRUE(window.AddRibbonButton(QStringLiteral("ID_Tab_CityData"), QStringLiteral("ID_TerrainTools"),
                                       QStringLiteral("Other"), QString(), QString(), QString(), &second,
                                       QPixmap(), false));
    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
    }
    // Tabs stand in the order they were made. The prefix of the id is not shown and the rest is
    // split at its capitals: CityData becomes "City Data".
    EXPECT_EQ(titles, QStringList({QStringLiteral("Present"), QStringLiteral("City Data")}));
    EXPECT_EQ(window.findChild<QGroupBox*>(QStringLiteral("ID_TerrainTools"))->title(),
              QStringLiteral("Terrain Tools"));
}

} // namespace
