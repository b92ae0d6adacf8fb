#pragma once
// Shows a group invitation (the JSON invitation record of a membership) as a page in a web view
// that runs no script and loads no plug-in. A clicked link never loads inside the dialog: https
// and mailto links go to the system's browser or mail program while a user is there to see them,
// every other link is dropped. The page's background follows the host's look, as the invitation's
// text does. GUI thread only.

#include "service_plugin/ServicePluginExport.h"
#include <QColor>
#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

class Ui_InvitationDialog;

namespace kvo {

class YMR_SERVICE_EXPORT InvitationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit InvitationDialog(QWidget* parent);
    ~InvitationDialog() override;

    // Whether a clicked link may leave the dialog: https and mailto only.
    static bool IsFollowedLink(const QUrl& url);
    // The page's background in the host's look: white in the light one, dark grey in the dark
    // one, whose text is white.
    static QColor PageBackground();

public slots:
    // Throws ServiceException 0x701 when the text is no invitation record; the page then keeps
    // what it showed.
    void setInvitation(QString invitation);
    void OpenUrl(QUrl url);

private:
    std::shared_ptr<Ui_InvitationDialog> m_ui;
};

} // namespace kvo
