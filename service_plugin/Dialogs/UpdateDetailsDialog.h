#pragma once
// One entry of an online model's change history at a time (date, author, whole description),
// with First, Previous, Next and Last; each step also selects the entry's row in the "historyTable"
// of the dialog that opened it (the online models dialog). GUI thread only.

#include "service_plugin/ServicePluginExport.h"
#include <QDialog>

#include <memory>

class Ui_UpdateDetailsDialog;

namespace kvo {

class ModelHistoryModel;

class YMR_SERVICE_EXPORT UpdateDetailsDialog : public QDialog
{
    Q_OBJECT
public:
    // model is not owned and must outlive the dialog. A row outside the model's rows starts at the
    // nearest entry; a model without entries shows nothing and offers no step.
    UpdateDetailsDialog(ModelHistoryModel* model, int row, QWidget* parent);
    ~UpdateDetailsDialog() override;

    int GetCurrentRow() const { return m_row; }

public slots:
    void OnBtnPreviousClicked();
    void OnBtnNextClicked();
    void OnBtnFirstClicked();
    void OnBtnLastClicked();

private:
    void MoveTo(int row);
    void ShowCurrentEntry();

    std::shared_ptr<Ui_UpdateDetailsDialog> m_ui;
    ModelHistoryModel* m_model;
    int m_row;
};

} // namespace kvo
