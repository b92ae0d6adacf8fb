// The invitation dialog offscreen: the page it makes of an invitation record, that a script in a
// page does not run, which clicked links leave the dialog, and that its text can be read on its
// page in the dark and the light look.

#include "service_plugin/Dialogs/InvitationDialog.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include "YMR_Core/ApplicationSettings.h"
#include "YMR_Framework/KvoApplication.h"

#include <QDesktopServices>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Receives what the dialog hands to the system's browser or mail program.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    OpenedUrls()
    {
        for (const char* scheme : {"https", "http", "mailto", "file", "javascript"}) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~OpenedUrls() override
    {
        for (const char* scheme : {"https", "http", "mailto", "file", "javascript"}) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

QWebView* viewOf(kvo::InvitationDialog& dialog)
{
    return dialog.findChild<QWebView*>("webView");
}

// Sets the content and waits until the page has loaded it.
bool load(QWebView* view, const std::function<void()>& set)
{
    QSignalSpy loaded(view, &QWebView::loadFinished);
    set();
    return !loaded.isEmpty() || loaded.wait(10000);
}

const char* kInvitation = R"({"Sender": "ann@nimbra.test", "Recipient": "ida@nimbra.test",
    "Subject": "Planning <script>document.title='ran'</script>",
    "TemplateMessage": "Join us.<LineBreak><FernwaveInviteLink><LineBreak><YMROnlineHelpEmail>",
    "ReplacementMap": {"<FernwaveInviteLink>": "https://fernwave.test/invite/7",
                       "<YMROnlineHelpEmail>": "help@nimbra.test"}})";

TEST(InvitationDialog, ShowsTheInvitationAsAPageWithoutScripts)
{
    kvo::InvitationDialog dialog(nullptr);
    QWebView* view = viewOf(dialog);
    ASSERT_TRUE(view);
    EXPECT_EQ(dialog.windowTitle(), "Zenolith Velmora Invitation");
    EXPECT_EQ(view->url(), QUrl("about:blank"));
    EXPECT_TRUE(view->page()->mainFrame()->toPlainText().isEmpty());
    EXPECT_FALSE(view->page()->settings()->testAttribute(QWebSettings::JavascriptEnabled));
    EXPECT_EQ(view->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);

    ASSERT_TRUE(load(view, [&] { dialog.setInvitation(kInvitation); }));
    const QString text = view->page()->mainFrame()->toPlainText();
    EXPECT_TRUE(text.contains("Join us.")) << text.toStdString();
    // The script of the subject is text on the page, not a script.
    EXPECT_TRUE(text.contains("<script>")) << text.toStdString();
    EXPECT_TRUE(view->page()->mainFrame()->findFirstElement("script").isNull());
    EXPECT_FALSE(
        view->page()->mainFrame()->findFirstElement("a[href='https://fernwave.test/invite/7']").isNull());
    EXPECT_FALSE(view->page()->mainFrame()->findFirstElement("a[href='mailto:help@nimbra.test']").isNull());

    // Even a page that holds a script runs none of it.
    ASSERT_TRUE(load(view, [&] {
        view->setHtml("<html><head><title>quiet</title></head><body onload=\"document.title='loaded'\">"
                      "<script>document.title='ran';</script><p>x</p></body></html>");
    }));
    EXPECT_EQ(view->title(), "quiet");
}

TEST(InvitationDialog, TextThatIsNoInvitationKeepsThePage)
{
    kvo::InvitationDialog dialog(nullptr);
    QWebView* view = viewOf(dialog);
    ASSERT_TRUE(load(view, [&] { dialog.setInvitation(kInvitation); }));
    const QString before = view->page()->mainFrame()->toHtml();
    try {
        dialog.setInvitation("{not json");
        FAIL() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x701);
    }
    EXPECT_EQ(view->page()->mainFrame()->toHtml(), before);
}

TEST(InvitationDialog, OnlyHttpsAndMailtoLinksLeaveAndOnlyForAUser)
{
    kvo::KvoApplication app;
    OpenedUrls opened;
    kvo::InvitationDialog dialog(nullptr);
    struct Case
    {
        const char* url;
        bool interactive;
        bool opened;
    } cases[] = {
        {"https://fernwave.test/invite/7", true, true},
        {"mailto:help@nimbra.test", true, true},
        {"HTTPS://fernwave.test/upper", true, true},
        {"http://fernwave.test/plain", true, false},
        {"file:///etc/passwd", true, false},
        {"javascript:alert(1)", true, false},
        {"https://fernwave.test/invite/7", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        app.SetInteractive(c.interactive);
        opened.urls.clear();
        dialog.OpenUrl(QUrl(c.url));
        EXPECT_EQ(opened.urls.size(), c.opened ? 1 : 0);
    }
}

TEST(InvitationDialog, AClickedLinkOpensOutsideAndThePageStays)
{
    kvo::KvoApplication app;
    app.SetInteractive(true);
    OpenedUrls opened;
    kvo::InvitationDialog dialog(nullptr);
    dialog.resize(666, 530);
    dialog.show();
    QWebView* view = viewOf(dialog);
    ASSERT_TRUE(load(view, [&] { dialog.setInvitation(kInvitation); }));
    const QWebElement link = view->page()->mainFrame()->findFirstElement("a[href^=https]");
    ASSERT_FALSE(link.isNull());
    const QString before = view->page()->mainFrame()->toHtml();

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, link.geometry().center());
    QTRY_COMPARE_WITH_TIMEOUT(opened.urls.size(), 1, 5000);
    EXPECT_EQ(opened.urls.first(), QUrl("https://fernwave.test/invite/7"));
    EXPECT_EQ(view->page()->mainFrame()->toHtml(), before);
}

// The share of a picture's pixels of which one colour differs from the background's by more than
// half the scale: text that stands out from it (white text, or the blue of a link).
double readablePixels(const QImage& picture, const QColor& background)
{
    const QRgb under = background.rgb();
    int readable = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int apart =
                std::max({std::abs(qRed(pixel) - qRed(under)), std::abs(qGreen(pixel) - qGreen(under)),
                          std::abs(qBlue(pixel) - qBlue(under))});
            readable += apart > 128 ? 1 : 0;
        }
    }
    return double(readable) / (picture.width() * picture.height());
}

TEST(InvitationDialog, TheSenderSubjectAndMessageCanBeReadInBothLooks)
{
    kvo::KvoApplication app;
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light ? "light look" : "dark look");
        QTemporaryDir dir;
        QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
        settings.setValue("Light Look", light);
        kvo::ApplicationSettings::Attach(&settings);
        kvo::InvitationDialog dialog(nullptr);
        dialog.resize(666, 530);
        dialog.show();
        QWebView* view = viewOf(dialog);
        // Even before an invitation is set, the page is in the look.
        const QColor background = kvo::InvitationDialog::PageBackground();
        EXPECT_EQ(background, light ? QColor(Qt::white) : QColor(0x3c, 0x3c, 0x3c));
        EXPECT_EQ(view->grab().toImage().pixelColor(10, 10), background);
        ASSERT_TRUE(load(view, [&] { dialog.setInvitation(kInvitation); }));
        const QImage page = view->grab().toImage();
        EXPECT_EQ(page.pixelColor(page.width() - 10, page.height() - 10), background);
        // Each line's words stand out from the page: sender, subject and message.
        for (const char* selector : {"p:nth-of-type(1)", "p:nth-of-type(2)", "p:nth-of-type(3)"}) {
            const QRect line = view->page()->mainFrame()->findFirstElement(selector).geometry();
            ASSERT_TRUE(line.isValid()) << selector;
            EXPECT_GT(readablePixels(page.copy(line), background), 0.02) << selector;
        }
        kvo::ApplicationSettings::Detach();
    }
}

} // namespace

#include "InvitationDialogTest.moc"
