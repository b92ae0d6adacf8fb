// The scenario's share links and the two small dialogs around exports: packaging to files and
// the upload-finished confirmation (its icon, and its texts whole at a normal and a large font).

#include "UrlRecorder.h"

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/UI/ScenarioPackagingDialog.h"
#include "scenario_plugin/UI/ScenarioShareLinks.h"
#include "scenario_plugin/UI/UploadFinishedDialog.h"

#include "YMR_Core/Log.h"
#include "YMR_Framework/ClippedTexts.h"
#include "YMR_Framework/KvoApplication.h"
#include "support/MessageBoxAnswerer.h"
#include "support/SignedIn.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kvo::Scenario;
using kvo::ScenarioShareLinks;

// Builds the same access for every caller. Its address, account and group 7 reappear literally in
// the links expected below, so a change here has to be made there too.
kvo::AccessInfo access()
{
    kvo::AccessInfo a(QStringLiteral("Test Town"), QStringLiteral("127.0.0.1:4443"),
                      QStringLiteral("0123456789abcdef0123456789abcdef"));
    a.SetGroupId(7);
    return a;
}

// Returns the link targets in the order they appear in the text. The tests depend on that order:
// index 0 is the mail link and index 1 the scenario's page.
QStringList hrefs(const QString& html)
{
    QStringList out;
    // The value ends at the first single quote, so an apostrophe in a name has to arrive as a
    // character reference. A raw one would cut the match short and the link would be missing from
    // the result.
    QRegularExpression href("<a href='([^']*)'>([^<]*)</a>");
    for (auto it = href.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The attribute's character references, undone as a browser would.
        QString value = m.captured(1);
        // The ampersand has to come last. Undone first, the text "&amp;lt;" would turn into "&lt;"
        // and then into "<", one level too far.
        value.replace("&#39;", "'")
            .replace("&quot;", "\"")
            .replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&");
        out << value;
    }
    return out;
}

TEST(ScenarioShareLinks, NamesAreEncodedInLinksAndPlainInTheMail)
{
    // Links are built only while someone is signed in, so this object has to live as long as the
    // loop.
    ymrtest::SignedIn signedIn;
    const struct
    {
        const char* name;
        // The percent form of the name's UTF-8 bytes, as it must stand in a URL: C3 BC becomes
        // %C3%BC and a blank becomes %20. The third name is split into two literals because a hex
        // escape takes in each hex digit that follows, and the "d" would become part of \xBC.
        const char* encoded;
    } cases[] = {
        {"Plan", "Plan"},
        {"Harbour Walk", "Harbour%20Walk"},
        {"Z\xC3\xBCrich S\xC3\xBC"
         "d",
         "Z%C3%BCrich%20S%C3%BCd"},
        {"a'b<c>&d", "a%27b%3Cc%3E%26d"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        const QString html = ScenarioShareLinks::build(access(), name);
        // Only the last name can bring in "<c>". Found raw, it would mean that the name was put
        // into the markup as a tag and not as text.
        EXPECT_FALSE(html.contains(QLatin1String("<c>"))) << "text escaped";
        const QStringList links = hrefs(html);
        // Stops the test when a link is missing, since both entries are read by index below.
        ASSERT_EQ(2, links.size()) << html.toStdString();
        EXPECT_EQ(
            QStringLiteral("https://127.0.0.1:4443/api/account/0123456789abcdef0123456789abcdef/group/7/"
                           "scenario/%1/html/index.html")
                .arg(QLatin1String(c.encoded)),
            links[1]);
        const QUrl mail(links[0]);
        ASSERT_EQ("mailto", mail.scheme());
        // The query is split while still encoded. In the last case the name's ampersand is then
        // %26 and stays inside its field; decoded beforehand, it would split off a third item.
        const QUrlQuery query(mail.query(QUrl::FullyEncoded));
        ASSERT_EQ(2, query.queryItems().size()) << "nothing in the name splits the mail's fields";
        // Decoded once, as a mail client does: the plain name, and links a reader can follow.
        const QString subject = query.queryItemValue("subject", QUrl::FullyDecoded);
        const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
        EXPECT_EQ(QStringLiteral("Invitation to %1 - an Zenolith Velmora design scenario").arg(name),
                  subject);
        EXPECT_TRUE(body.contains(QStringLiteral("the 3D scenario %1, created by").arg(name)))
            << body.toStdString();
        // The link has to survive one decoding with its own escapes in place. Inside the mail
        // address its %20 is therefore written %2520, which decodes to the %20 a browser needs.
        EXPECT_TRUE(body.contains(QStringLiteral("in a browser, click %1. If").arg(links[1])))
            << body.toStdString();
        EXPECT_TRUE(
            body.contains(QStringLiteral("https://127.0.0.1:4443/static/portal/iPadLauncher.html?account="
                                         "0123456789abcdef0123456789abcdef&group=7&scenario=%1.")
                              .arg(QLatin1String(c.encoded))))
            << body.toStdString();
        // After one decoding "://" has to be readable. If its escaped form is still there, the
        // link was encoded once more than a mail client undoes.
        EXPECT_FALSE(body.contains(QLatin1String("%3A%2F%2F"))) << "links encoded twice";
        EXPECT_TRUE(body.endsWith(QStringLiteral("email mailto:%1.").arg(ScenarioShareLinks::SupportEmail)));
    }
}

TEST(ScenarioShareLinks, NothingWithoutAValidAccessOrSignInAndNeverCredentials)
{
    // This has to run before the sign-in object below exists, as the access is valid and only the
    // sign-in is lacking.
    EXPECT_TRUE(ScenarioShareLinks::build(access(), "Plan").isEmpty()) << "nobody signed in";
    ymrtest::SignedIn signedIn(true, QStringLiteral("ann"), QStringLiteral("secret"));
    EXPECT_TRUE(ScenarioShareLinks::build(kvo::AccessInfo(), "Plan").isEmpty());
    // Shows that the access really can put the password into a URL. Without this, the checks below
    // would pass even if there were nothing to leave out.
    ASSERT_TRUE(access().GetUrl(true).toString().contains("secret")) << "the access itself carries them";
    const QString html = ScenarioShareLinks::build(access(), "Plan");
    // An empty text contains no password either, so the result must be known to hold links before
    // its content says anything.
    ASSERT_FALSE(html.isEmpty());
    EXPECT_FALSE(html.contains("secret"));
    EXPECT_FALSE(html.contains("ann@"));
}

TEST(UploadFinishedDialog, ShowsTheLinksAndKeepsItsSize)
{
    ymrtest::SignedIn signedIn;
    kvo::UploadFinishedDialog dialog(access(), "Harbour Walk", true);
    EXPECT_EQ("Upload Finished", dialog.windowTitle());
    // Equal minimum and maximum sizes are what makes the dialog fixed in size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    ASSERT_FALSE(dialog.form().tlLinks->text().isEmpty());
    EXPECT_EQ(ScenarioShareLinks::build(access(), "Harbour Walk"), dialog.form().tlLinks->text());
    EXPECT_TRUE(dialog.form().tlLinks->openExternalLinks());
    // The last argument differs from the first dialog's, and the links must not depend on it.
    kvo::UploadFinishedDialog privateOne(access(), "Harbour Walk", false);
    EXPECT_EQ(dialog.form().tlLinks->text(), privateOne.form().tlLinks->text());
}

TEST(UploadFinishedDialog, ShowsItsIconAndEveryTextWholeAtANormalAndALargeFont)
{
    ymrtest::SignedIn signedIn;
    const QFont normal = QApplication::font();
    // Both scales are applied to the saved font, so the second round is 1.5 times the normal size
    // whatever the first one set.
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        QFont font = normal;
        font.setPointSizeF(normal.pointSizeF() * scale);
        // Set before the dialog is constructed, so that its layout and its fixed size are worked
        // out with this font.
        QApplication::setFont(font);
        kvo::UploadFinishedDialog dialog(access(), "Harbour Walk with a long name", true);
        dialog.show();
        // Lets the pending layout and show events run, since clipping can be judged only once the
        // labels have their final sizes.
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog.form().label_2->pixmap(Qt::ReturnByValue).isNull())
            << "the success icon is in the bundle";
        EXPECT_EQ(kvo::ClippedTexts::Find(dialog), QStringList());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "still of a fixed size";
    }
    // The font belongs to the whole process and would carry over into later tests. The loop uses
    // only EXPECT checks, so a failed one still reaches this line.
    QApplication::setFont(normal);
}

// Runs the packaging dialog with a callback in place of the export. The callback notes its
// arguments in m_calls and returns m_previewResult, so a test chooses the outcome and sees whether
// the dialog got as far as exporting at all.
class PackagingDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The callback is shared by all scenarios and captures this fixture, so TearDown has to
        // remove it before the fixture is gone. Each call is noted as name, package path and web
        // folder with bars between them; a part that was not asked for is empty, as in
        // "Plan||folder/".
        Scenario::setPreviewer([this](const Scenario&, const std::wstring& name, const std::wstring& iOS,
                                      const std::wstring& web) {
            m_calls << QStringLiteral("%1|%2|%3")
                           .arg(QString::fromStdWString(name), QString::fromStdWString(iOS),
                                QString::fromStdWString(web));
            // A failing export returns false and logs why. The dialog is expected to show that
            // logged text to the user, so the message here reappears in the failure box checked
            // below.
            if (!m_previewResult) {
                KVO_LOG_ERROR("Core\\Scenario",
                              L"The scenario's storyboard 2 is not in the document's timeline.");
            }
            return m_previewResult;
        });
    }
    void TearDown() override { Scenario::setPreviewer(nullptr); }

    kvo::KvoApplication m_app;
    QTemporaryDir m_dir;
    Scenario m_scenario;
    QStringList m_calls;
    bool m_previewResult = true;
    UrlRecorder m_urls;
};

TEST_F(PackagingDialog, FirstExportProposesHomeTargetsAndControlsFollowTheBoxes)
{
    kvo::ScenarioPackagingDialog dialog;
    dialog.setScenario(&m_scenario, "Plan");
    const auto& f = dialog.form();
    // The scenario has no earlier export to take paths from, so both proposals lie in the home
    // folder. The package field holds a file name, the web field just a folder.
    EXPECT_EQ(QDir(QDir::homePath()).filePath("Plan.qmsz"), f.leITunes->text());
    EXPECT_EQ(QDir::homePath(), f.leWeb->text());
    EXPECT_TRUE(f.chbWeb->isChecked());
    EXPECT_FALSE(f.chbITunes->isChecked());
    EXPECT_TRUE(f.chbShowFiles->isChecked());
    EXPECT_FALSE(f.leITunes->isEnabled());
    EXPECT_TRUE(f.leWeb->isEnabled());
    // With the package box already clear, this leaves nothing to create, so the button and the two
    // options for afterwards are disabled too.
    f.chbWeb->setChecked(false);
    EXPECT_FALSE(f.pbCreate->isEnabled());
    EXPECT_FALSE(f.chbShowFiles->isEnabled());
    EXPECT_FALSE(f.chbBrowser->isEnabled());
    // One chosen target of either kind is enough to enable the button again.
    f.chbITunes->setChecked(true);
    EXPECT_TRUE(f.pbCreate->isEnabled());
    EXPECT_TRUE(f.leITunes->isEnabled());
}

TEST_F(PackagingDialog, WebExportOpensThePageAndRemembersTheFolder)
{
    ymrtest::MessageBoxAnswerer boxes;
    kvo::ScenarioPackagingDialog dialog;
    dialog.setScenario(&m_scenario, "Plan");
    const auto& f = dialog.form();
    // Typed without a final slash. The export, the opened page and the remembered folder are all
    // expected to have it, so the dialog adds it.
    f.leWeb->setText(m_dir.filePath("out"));
    f.chbBrowser->setChecked(true);
    f.chbShowFiles->setChecked(false);
    f.pbCreate->click();
    const QString folder = m_dir.filePath("out") + "/";
    EXPECT_EQ(QStringList({"Plan||" + folder}), m_calls);
    // The name occurs twice in the path: once for the folder made for this scenario and once
    // inside it.
    EXPECT_EQ(QStringList({folder + "Plan/Plan/html/index.html"}), m_urls.opened);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    // The remembered folder is the one chosen by the user, not the scenario's own folder beneath
    // it.
    EXPECT_EQ(folder.toStdWString(), m_scenario.getLastSaveDir());
    EXPECT_TRUE(m_scenario.openInBrowser());
    EXPECT_FALSE(m_scenario.showFilesAfterPublishing());
    // Nothing named Plan exists in the fresh temporary folder, so there is no question about
    // overwriting and no failure to report.
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// An export that ends by an exception is a failed export told with its reason, never the end of the
// host and never a box that sends the user to a log holding nothing.
TEST_F(PackagingDialog, AnExportThatThrowsIsAFailureWithItsReason)
{
    // Replaces the callback from SetUp for this test; TearDown removes this one just the same.
    Scenario::setPreviewer([](const Scenario&, const std::wstring&, const std::wstring&,
                              const std::wstring&) -> bool { throw std::runtime_error("disk on fire"); });
    ymrtest::MessageBoxAnswerer boxes;
    kvo::ScenarioPackagingDialog dialog;
    dialog.setScenario(&m_scenario, "Plan");
    const auto& f = dialog.form();
    f.chbWeb->setChecked(false);
    f.chbITunes->setChecked(true);
    f.leITunes->setText(m_dir.filePath("Plan.qmsz"));
    f.pbCreate->click();
    // Comparing the whole list shows that exactly one box came up. Each entry is the title and the
    // text with a bar between them, and the exception's own words end the message.
    EXPECT_EQ(
        QStringList({"Export Scenario Failed|The scenario 'Plan' could not be exported:\n\nThe scenario "
                     "package failed: disk on fire"}),
        boxes.seen());
    EXPECT_NE(QDialog::Accepted, dialog.result());
}

TEST_F(PackagingDialog, ExistingTargetsAreReplacedOnlyWhenTheUserAgrees)
{
    const QString package = m_dir.filePath("Plan.qmsz");
    QFile file(package);
    // An empty file is enough, as the question depends on the target existing and not on what it
    // holds.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ymrtest::MessageBoxAnswerer boxes([](const QMessageBox&) { return QMessageBox::No; });
    kvo::ScenarioPackagingDialog dialog;
    dialog.setScenario(&m_scenario, "Plan");
    const auto& f = dialog.form();
    f.chbWeb->setChecked(false);
    f.chbITunes->setChecked(true);
    f.leITunes->setText(package);
    f.pbCreate->click();
    ASSERT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Scenario Package Exists|"));
    EXPECT_TRUE(QFile::exists(package));
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_NE(QDialog::Accepted, dialog.result());
    // The question comes before the options are written to the scenario, so the checked package
    // box has not reached it.
    EXPECT_FALSE(m_scenario.enableITunesPackage()) << "declining changes nothing";

    // Yes: the old package goes, the export runs; a failed export still keeps the options.
    boxes.setAnswer([](const QMessageBox&) { return QMessageBox::Yes; });
    // Set between the two clicks: the first never got to the export, so only the second one meets
    // the failure.
    m_previewResult = false;
    f.pbCreate->click();
    // The failure is the user's to read, with what the export gave as its reason.
    ASSERT_EQ(3, boxes.seen().size());
    // Entry 0 is the question that was declined, entry 1 the same question agreed to, and entry 2
    // the failure.
    EXPECT_EQ(
        "Export Scenario Failed|The scenario 'Plan' could not be exported:\n\nThe scenario's storyboard 2 "
        "is not in the document's timeline.",
        boxes.seen()[2]);
    // The old package is removed before the export starts, so it is gone even though the export
    // then failed.
    EXPECT_FALSE(QFile::exists(package));
    EXPECT_EQ(QStringList({"Plan|" + package + "|"}), m_calls);
    EXPECT_NE(QDialog::Accepted, dialog.result());
    EXPECT_TRUE(m_scenario.enableITunesPackage());
    EXPECT_FALSE(m_scenario.enableWebPackage());
    // The path is remembered only after a successful export, while the choice of targets just
    // above is kept in either case.
    EXPECT_TRUE(m_scenario.getLastSaveITunes().empty());

    // An existing web target: Cancel keeps it; Overwrite removes it first.
    const QString target = m_dir.filePath("web/Plan");
    // The inner folder serves as a marker: it shows whether the old content was left alone or
    // removed before the export.
    ASSERT_TRUE(QDir().mkpath(target + "/keep"));
    f.chbITunes->setChecked(false);
    f.chbWeb->setChecked(true);
    // The field names the parent folder. The dialog adds the scenario's name, and web/Plan is the
    // target that already exists.
    f.leWeb->setText(m_dir.filePath("web"));
    m_calls.clear();
    m_previewResult = true;
    // Starts the count again, so that the checks below see only the boxes of the web export.
    boxes.clear();
    boxes.setAnswer([](const QMessageBox&) { return QMessageBox::Cancel; });
    f.pbCreate->click();
    EXPECT_EQ(1, boxes.seen().size());
    EXPECT_TRUE(boxes.seen()[0].startsWith("Directory Exists|"));
    EXPECT_TRUE(QFile::exists(target + "/keep"));
    EXPECT_TRUE(m_calls.isEmpty());
    // The overwrite button is found by its role and clicked here. NoButton is returned because the
    // choice has already been made by that click.
    boxes.setAnswer([](const QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::YesRole) {
                const_cast<QAbstractButton*>(button)->click();
            }
        }
        return QMessageBox::NoButton;
    });
    f.pbCreate->click();
    EXPECT_FALSE(QFile::exists(target + "/keep"));
    // The calls were cleared before the cancelled attempt, so this single one belongs to the
    // attempt that was agreed to.
    EXPECT_EQ(1, m_calls.size());
}

} // namespace
