/*
 * Pages through a change history, one entry on screen at a time. The four step buttons all end in
 * MoveTo, which checks the wanted row, stores it in m_row, selects it in the parent's table and
 * lets ShowCurrentEntry redraw the fields and buttons. The entry count is asked from the model
 * again at each step, so a model that changed while the dialog was open is met with its present
 * size.
 */
#include "service_plugin/Dialogs/UpdateDetailsDialog.h"

#include "service_plugin/Dialogs/ModelHistoryModel.h"
#include "ui_UpdateDetailsDialog.h"

#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace kvo {

namespace {

// A null model counts as an empty one, so callers need no check of their own.
int entryCount(const ModelHistoryModel* model)
{
    return model ? model->GetEntries().size() : 0;
}

} // namespace

UpdateDetailsDialog::UpdateDetailsDialog(ModelHistoryModel* model, int row, QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_UpdateDetailsDialog>()), m_model(model), m_row(row)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The opener passes the history table's current row, which is -1 when nothing is selected.
    const int count = entryCount(m_model);
    // Zero entries need their own case: std::clamp requires low <= high, and count - 1 would be
    // -1. With 5 entries, row -1 becomes 0 and row 9 becomes 4.
    m_row = count == 0 ? 0 : std::clamp(row, 0, count - 1);
    ShowCurrentEntry();
    connect(m_ui->btnPrevious, &QAbstractButton::clicked, this, &UpdateDetailsDialog::OnBtnPreviousClicked);
    connect(m_ui->btnNext, &QAbstractButton::clicked, this, &UpdateDetailsDialog::OnBtnNextClicked);
    connect(m_ui->btnFirst, &QAbstractButton::clicked, this, &UpdateDetailsDialog::OnBtnFirstClicked);
    connect(m_ui->btnLast, &QAbstractButton::clicked, this, &UpdateDetailsDialog::OnBtnLastClicked);
    if (QPushButton* close = m_ui->buttonBox->button(QDialogButtonBox::Close)) {
        connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    }
}

UpdateDetailsDialog::~UpdateDetailsDialog() = default;

void UpdateDetailsDialog::OnBtnPreviousClicked()
{
    MoveTo(m_row - 1);
}

void UpdateDetailsDialog::OnBtnNextClicked()
{
    MoveTo(m_row + 1);
}

void UpdateDetailsDialog::OnBtnFirstClicked()
{
    MoveTo(0);
}

void UpdateDetailsDialog::OnBtnLastClicked()
{
    // Without entries this asks for row -1, which MoveTo turns away.
    MoveTo(entryCount(m_model) - 1);
}

void UpdateDetailsDialog::MoveTo(int row)
{
    // A step that leaves the entries (the model emptied under the dialog) changes nothing.
    if (row < 0 || row >= entryCount(m_model)) {
        return;
    }
    m_row = row;
    if (QWidget* owner = parentWidget()) {
        // Without a parent or a table of this name only the selection is left out; the dialog
        // still moves.
        if (auto* table = owner->findChild<QTableView*>(QStringLiteral("historyTable"))) {
            table->selectRow(m_row);
        }
    }
    ShowCurrentEntry();
}

void UpdateDetailsDialog::ShowCurrentEntry()
{
    const int count = entryCount(m_model);
    m_ui->btnFirst->setEnabled(m_row >= 1);
    m_ui->btnPrevious->setEnabled(m_row >= 1);
    m_ui->btnNext->setEnabled(m_row < count - 1);
    m_ui->btnLast->setEnabled(m_row < count - 1);
    // Reached with no entries, or when the model shrank below m_row; at() would then be out of
    // range.
    if (m_row < 0 || m_row >= count) {
        m_ui->dateEdit->clear();
        m_ui->authorEdit->clear();
        m_ui->description->clear();
        return;
    }
    const ModelHistoryInfo& entry = m_model->GetEntries().at(m_row);
    m_ui->dateEdit->setText(entry.GetModificationDate().toString(Qt::TextDate));
    m_ui->authorEdit->setText(entry.GetAuthor());
    m_ui->description->setPlainText(entry.GetDescription());
}

} // namespace kvo
