/*
 * Turns an invitation record into HTML for a locked-down web view and decides what a clicked link
 * may do. The constructor prepares the page once, setInvitation parses and renders a record, and
 * the view's linkClicked signal brings clicks to OpenUrl, which filters them before the desktop
 * gets them. PageBackground supplies the colour for both the empty page and the rendered one.
 */
#include "service_plugin/Dialogs/InvitationDialog.h"

#include "service_plugin/Common/InvitationInfo.h"
#include "service_plugin/Common/ServiceConstants.h"
#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"
#include "ui_InvitationDialog.h"

#include "YMR_Core/ApplicationSettings.h"
#include "YMR_Core/Log.h"

#include <QDesktopServices>
#include <QWebPage>
#include <QWebSettings>

namespace kvo {

InvitationDialog::InvitationDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_InvitationDialog>())
{
    m_ui->setupUi(this);
    QWebPage* page = m_ui->webView->page();
    // Without delegation the view would load the link itself and not emit linkClicked, so OpenUrl
    // would not run.
    page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    // These are the page's own settings, so other web views in the host keep theirs.
    QWebSettings* settings = page->settings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
    connect(m_ui->webView, &QWebView::linkClicked, this, &InvitationDialog::OpenUrl);
    // The invitation's text follows the look (white in the dark one): so does the page under it,
    // the blank one before an invitation is set included.
    QPalette palette = page->palette();
    palette.setBrush(QPalette::Base, PageBackground());
    page->setPalette(palette);
}

QColor InvitationDialog::PageBackground()
{
    // Without a stored setting the dark look applies, and name() then gives "#3c3c3c" for the
    // style in setInvitation.
    return ApplicationSettings::Bool(kstr_SETTING_LIGHT_LOOK, false) ? QColor(Qt::white)
                                                                     : QColor(0x3c, 0x3c, 0x3c);
}

InvitationDialog::~InvitationDialog() = default;

bool InvitationDialog::IsFollowedLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A relative link has no scheme and is refused, as is plain http.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

void InvitationDialog::setInvitation(QString invitation)
{
    KVO_LOG_DEBUG(logsrc::InvitationDialog, invitation.toStdWString());
    InvitationInfo info;
    // Parsing comes before setHtml, so an exception leaves the view untouched.
    info.FromJson(invitation);
    // The single arg call below fills both places in one pass, so a "%1" inside the invitation's
    // text stays as it is.
    const QString html = info.ToHtml();
    KVO_LOG_DEBUG(logsrc::InvitationDialog, html.toStdWString());
    // The page's own background, as the palette's only shows where the page paints none.
    m_ui->webView->setHtml(QStringLiteral("<html><body style=\"background-color:%1\">%2</body></html>")
                               .arg(PageBackground().name(), html),
                           QUrl());
}

void InvitationDialog::OpenUrl(QUrl url)
{
    if (!IsFollowedLink(url)) {
        // toDisplayString leaves a password in the link out of the message.
        KVO_LOG_WARN(logsrc::InvitationDialog,
                     QStringLiteral("Not following the link \"%1\": only https and mailto "
                                    "links leave the invitation.")
                         .arg(url.toDisplayString())
                         .toStdWString());
        return;
    }
    // A script or test run has nobody to look at a browser window.
    if (!HostMessage::IsInteractive()) {
        KVO_LOG_INFO(logsrc::InvitationDialog,
                     QStringLiteral("Not opening \"%1\": the host runs without a user.")
                         .arg(url.toDisplayString())
                         .toStdWString());
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace kvo
