#pragma once
// The frame every management dialog shares: list items from the service, let the user change
// them in place, save all changes in one go on OK (closing only when saving succeeded; otherwise
// listing again and staying open), offer to save before a refresh would discard changes, and show
// a failed listing in an error line above the table instead of a message box. Closing through the
// window frame is Cancel: nothing is saved.
//
// Subclasses override SaveItems (1 when everything was saved or nothing needed saving; after a
// failure they have reported, an even value: callers test only the lowest bit), ListItems and
// IsModified, insert the error line into their layout, and rewire their OK button with
// ConnectOkButton.
//
// SetDefaultGroup / SetLastUsedGroup change only the cached user preference (marked modified when
// it differs) and ask the start page to re-evaluate its group; the preference reaches the service
// when its owner saves it. Exported: the scenario plug-in calls SetLastUsedGroup. GUI thread only.

#include "service_plugin/Common/AccessInfo.h"
#include "service_plugin/ServicePluginExport.h"

#include <QDialog>

class QDialogButtonBox;

namespace kvo {

class ErrorMessageWidget;
class ServiceException;

class YMR_SERVICE_EXPORT CommonBehaviourDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CommonBehaviourDialog(QWidget* parent);
    ~CommonBehaviourDialog() override;

    virtual int SaveItems();
    virtual void ListItems();
    // Shows the failure in the error line: code 0x602 as "not an administrator", any other with
    // its message.
    virtual void DisplayError(const ServiceException& e);
    virtual bool IsModified();

    static void SetDefaultGroup(const AccessInfo& access);
    static void SetLastUsedGroup(const AccessInfo& access);

    // Owned by the dialog (Qt child); hidden until a failure shows.
    ErrorMessageWidget* GetErrorMessageWidget() const { return m_errorMessage; }

public slots:
    // With unsaved changes asks "Save changes before refreshing?" (Yes saves); then lists again.
    virtual void OnRefresh();

protected slots:
    // Saves; accepts when the lowest bit of the result is set, otherwise lists again.
    virtual void OnOK();
    // Saves, then lists again whatever the result.
    virtual void OnSave();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Shown for the first time, the dialog grows to what its layout and its table need
    // (DialogFit), so that no text of it is cut at any font.
    void showEvent(QShowEvent* event) override;
    // The pixels the dialog's table lacks for every column to show whole; 0 without a table.
    virtual int TableWidthLacking() { return 0; }
    // Asks "Save changes before refreshing?" when IsModified; Yes runs SaveItems.
    void OfferToSave();
    // Takes OK of the box away from accept(): every connection of its clicked() and of the box's
    // accepted() removed, then clicked() to OnOK(). Cancel keeps reject().
    void ConnectOkButton(QDialogButtonBox* box);

private:
    ErrorMessageWidget* m_errorMessage;
    bool m_shown = false;
};

} // namespace kvo
