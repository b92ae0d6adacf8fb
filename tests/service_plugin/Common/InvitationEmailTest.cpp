/*
 * Checks how invitations and e-mails become HTML pages and JSON text. For a page, the template
 * text is escaped, its markers are replaced by escaped values or links, and the result is wrapped
 * in markup whose colours follow the light look setting. That setting is reached through shared
 * state: a settings object is attached, ToHtml reads it on each call, and it must be detached
 * before it is destroyed. Tests that compare colours therefore put their own settings in place
 * first.
 */
#include "service_plugin/Common/EmailInfo.h"
#include "service_plugin/Common/InvitationInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Exceptions/ServiceException.h"

#include "YMR_Core/ApplicationSettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using kvo::EmailInfo;
using kvo::InvitationInfo;

// The dark look gives link text this tag and the light look a bare font tag, so finding it in a
// page tells the two apart.
const QString kDark = QStringLiteral("<font color=\"#0066ff\">");

// The host's "Light Look" setting while it lives.
class Look
{
public:
    explicit Look(bool light) : m_settings(m_dir.filePath("host.ini"), QSettings::IniFormat)
    {
        m_settings.setValue(kvo::kstr_SETTING_LIGHT_LOOK, light);
        kvo::ApplicationSettings::Attach(&m_settings);
    }
    // Runs before the members are destroyed, so the shared state does not keep pointing at a dead
    // settings object.
    ~Look() { kvo::ApplicationSettings::Detach(); }

private:
    // Must stay declared before m_settings: members are built in this order, and the settings file
    // path needs the folder. Destruction runs in reverse, so the settings are finished with the
    // file before the folder is removed.
    QTemporaryDir m_dir;
    QSettings m_settings;
};

TEST(InvitationInfo, PageInBothLooks)
{
    const InvitationInfo invitation("ann@example.com", "bob@example.com", "Join us", "Hello<LineBreak>World");
    {
        // The block ends this look before the next one starts. Detach takes no argument, so it
        // could not tell two living looks apart.
        Look look(false);
        // The map is empty here, yet the LineBreak marker still becomes a br tag; it needs no
        // value.
        EXPECT_EQ(invitation.ToHtml(),
                  QStringLiteral("<div style=\"color:#ffffff\"><p style=\"font-size:16px\">From: "
                                 "<a href=\"mailto:ann@example.com\"><font color=\"#0066ff\">ann@example.com"
                                 "</font></a></p><p style=\"font-size:16px\">Subject: Join us</p><hr>"
                                 "<p style=\"font-size:12px\">Hello<br>World</p></div>"));
    }
    Look look(true);
    const QString light = invitation.ToHtml();
    EXPECT_TRUE(light.startsWith(QStringLiteral("<div style=\"\"><p style=\"font-size:16px\">From: "
                                                "<a href=\"mailto:ann@example.com\"><font>ann@")));
}

TEST(InvitationInfo, Markers)
{
    // Each case puts one template and its map through ToHtml. Links to web pages show a fixed
    // caption, not their address, while a mail link shows the address itself.
    const struct
    {
        const char* name;
        QString templateText;
        // The keys include the angle brackets. Replacement is a single pass over the template: in
        // the last case AccountName yields the text of the ContractId marker, which stays as
        // escaped text, and only the template's own ContractId becomes C1. Replacing one key after
        // another could give C1C1.
        QMap<QString, QString> map;
        QString message; // the message paragraph's content
    } cases[] = {
        {"value marker twice",
         "<AccountName> and <AccountName>",
         {{"<AccountName>", "Acme"}},
         "Acme and Acme"},
        {"marker without value stays visible", "id <ContractId>", {}, "id &lt;ContractId&gt;"},
        {"personal message without value goes", "a<PersonalMessage>b", {}, "ab"},
        {"personal message", "<PersonalMessage>", {{"<PersonalMessage>", "Hi"}}, "Hi"},
        {"line feed kept", "a\nb", {}, "a\nb"},
        {"https link",
         "<FernwaveInviteLink>",
         {{"<FernwaveInviteLink>", "https://fw.example/i?a=1&b=2"}},
         "<a href=\"https://fw.example/i?a=1&amp;b=2\">" + kDark + "Fernwave Invitation</font></a>"},
        {"mail link",
         "<YMROnlineHelpEmail>",
         {{"<YMROnlineHelpEmail>", "help@example.com"}},
         "<a href=\"mailto:help@example.com\">" + kDark + "help@example.com</font></a>"},
        // Safety: texts are escaped, links other than https lose their anchor, values are not
        // searched for markers again.
        {"script link refused",
         "<ServicePluginLink>",
         {{"<ServicePluginLink>", "javascript:alert(1)"}},
         kDark + "Zenolith Velmora Add-in Installer</font>"},
        {"plain http refused",
         "<FernwaveLink>",
         {{"<FernwaveLink>", "http://fw.example"}},
         kDark + "Quorvane Fernwave</font>"},
        {"double quote refused",
         "<FernwaveLink>",
         {{"<FernwaveLink>", "https://x.example/\"onclick=\"x"}},
         kDark + "Quorvane Fernwave</font>"},
        {"single quote escaped",
         "<FernwaveLink>",
         {{"<FernwaveLink>", "https://x.example/'a'"}},
         "<a href=\"https://x.example/&#39;a&#39;\">" + kDark + "Quorvane Fernwave</font></a>"},
        {"mail value escaped",
         "<YMROnlineHelpEmail>",
         {{"<YMROnlineHelpEmail>", "a\"><script>"}},
         "<a href=\"mailto:a&quot;&gt;&lt;script&gt;\">" + kDark + "a&quot;&gt;&lt;script&gt;</font></a>"},
        {"template html escaped", "<b>x</b> & 'y'", {}, "&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39;"},
        {"value holding a marker",
         "<AccountName><ContractId>",
         {{"<AccountName>", "<ContractId>"}, {"<ContractId>", "C1"}},
         "&lt;ContractId&gt;C1"},
    };
    // The dark look is needed for the whole loop, because the expected links contain its font tag.
    Look look(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InvitationInfo invitation("s", "r", "subj", c.templateText, c.map);
        const QString html = invitation.ToHtml();
        // The message is the last paragraph of the page, so comparing the end leaves the sender
        // and subject out of these cases.
        const QString expected = "<p style=\"font-size:12px\">" + c.message + "</p></div>";
        EXPECT_TRUE(html.endsWith(expected)) << html.toStdString();
    }
}

TEST(InvitationInfo, SenderAndSubjectAreEscaped)
{
    Look look(false);
    // An unescaped quote would end the href attribute and start a new one. The "%2" would be taken
    // as a placeholder if the page were filled by repeated QString::arg calls, so it must come out
    // untouched.
    const InvitationInfo invitation("x\"onmouseover=\"a%2", "r", "<i>Hi</i> <AccountName>", "m",
                                    {{"<AccountName>", "Acme"}});
    const QString html = invitation.ToHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"mailto:x&quot;onmouseover=&quot;a%2\"")));
    // Markers work in the subject as well as in the message, while other tags there are escaped.
    EXPECT_TRUE(html.contains(QStringLiteral("Subject: &lt;i&gt;Hi&lt;/i&gt; Acme</p>")));
}

TEST(InvitationInfo, JsonRoundTrip)
{
    // The map is given with the "b" key first, but QMap keeps its keys sorted, so the JSON lists
    // "a" first.
    const InvitationInfo invitation("ann@example.com", "bob@example.com", "Join \"us\"", "Line1\nLine2",
                                    {{"<b>", "2"}, {"<a>", "1"}});
    const QString json = invitation.ToJson();
    EXPECT_EQ(json, QStringLiteral("{\"Sender\": \"ann@example.com\",\"Recipient\": \"bob@example.com\","
                                   "\"Subject\": \"Join \\\"us\\\"\",\"TemplateMessage\": \"Line1\\nLine2\","
                                   "\"ReplacementMap\": {\"<a>\": \"1\",\"<b>\": \"2\"}}"));
    InvitationInfo back;
    back.FromJson(json);
    EXPECT_EQ(back.GetSender(), invitation.GetSender());
    EXPECT_EQ(back.GetRecipient(), invitation.GetRecipient());
    EXPECT_EQ(back.GetSubject(), invitation.GetSubject());
    EXPECT_EQ(back.GetTemplateMessage(), invitation.GetTemplateMessage());
    EXPECT_EQ(back.GetReplacementMap(), invitation.GetReplacementMap());
    // A failed parse must not leave a half-filled record, so the sender read earlier is still
    // there.
    EXPECT_THROW(back.FromJson(QStringLiteral("{\"Sender\"")), kvo::ServiceException);
    EXPECT_EQ(back.GetSender(), invitation.GetSender());
}

TEST(EmailInfo, PageAndJson)
{
    EmailInfo email;
    // Keys are matched with case: the capitalised names that ToJson writes are not read here, and
    // the lower-case names below are.
    email.FromJson(QStringLiteral("{\"Sender\": \"X\", \"Message\": \"Y\"}"));
    EXPECT_TRUE(email.GetSender().isEmpty());
    EXPECT_TRUE(email.GetMessage().isEmpty());
    email.FromJson(QStringLiteral("{\"sender\": \"ann@example.com\", \"subject\": \"S\", "
                                  "\"message\": \"a\\n<b>\", \"attachmentName\": \"n.txt\"}"));
    EXPECT_EQ(email.GetAttachmentName(), QStringLiteral("n.txt"));

    Look look(false);
    // An e-mail's line feed becomes a br tag, unlike an invitation's, which is kept as it is.
    EXPECT_TRUE(
        email.ToHtml().endsWith(QStringLiteral("<p style=\"font-size:12px\">a<br>&lt;b&gt;</p></div>")));
    EXPECT_EQ(email.ToJson(), QStringLiteral("{\"Sender\": \"ann@example.com\",\"Recipient\": \"\","
                                             "\"Subject\": \"S\",\"Message\": \"a\\n<b>\","
                                             "\"AttachmentName\": \"n.txt\",\"AttachmentContent\": \"\"}"));
    try {
        // This text is empty but not null, and it counts as JSON that cannot be parsed.
        email.FromJson(QString(""));
        FAIL() << "no exception";
    } catch (const kvo::ServiceException& e) {
        EXPECT_EQ(e.GetErrorCode(), 0x701);
        EXPECT_EQ(e.message(), L"Failed to parse email information.");
    }
}

TEST(InvitationInfo, PagesFollowTheHostsLightLookSetting)
{
    // The host's own setting decides, read at every page.
    QTemporaryDir dir;
    // Look is not used here because the value has to change while the settings stay attached.
    QSettings settings(dir.filePath("host.ini"), QSettings::IniFormat);
    kvo::ApplicationSettings::Attach(&settings);
    const InvitationInfo invitation("ann@example.com", "bob@example.com", "Join us", "Hello");
    EmailInfo email;
    email.FromJson(
        QStringLiteral("{\"sender\": \"ann@example.com\", \"subject\": \"S\", \"message\": \"m\"}"));
    struct Case
    {
        const char* name;
        // An INI file holds a boolean as text, so a value read back from disk is the string "true"
        // and must count like the boolean.
        QVariant setting; // invalid: not set
        bool light;
    } cases[] = {
        {"not set", QVariant(), false},
        {"on", true, true},
        {"off", false, false},
        {"on as the INI file writes it", QStringLiteral("true"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting.isValid()) {
            settings.setValue(kvo::kstr_SETTING_LIGHT_LOOK, c.setting);
        } else {
            // Removing the key makes the "not set" case independent of its place in the table.
            settings.remove(kvo::kstr_SETTING_LIGHT_LOOK);
        }
        EXPECT_EQ(invitation.ToHtml().contains(kDark), !c.light);
        EXPECT_EQ(email.ToHtml().contains(kDark), !c.light);
    }
    // The settings are a local object, so they are detached before they go. With nothing attached,
    // pages fall back to the dark look.
    kvo::ApplicationSettings::Detach();
    EXPECT_TRUE(invitation.ToHtml().contains(kDark));
}

} // namespace
