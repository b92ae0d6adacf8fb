/*
 * Builds a form whose OK button follows its two fields: a change of either text, typed or set by
 * browse, runs updateButtons. That check goes through name() and location(), the same getters the
 * caller reads after the dialog is accepted, so the values tested are the trimmed and cleaned
 * ones.
 */
#include "YMR_Framework/SaveAsCityDialog.h"

#include "YMR_Core/PlainFileName.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kvo {

SaveAsCityDialog::SaveAsCityDialog(const QString& path, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(this)), m_location(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    // Named for scripts and tests that answer the dialog as a user.
    setObjectName(QStringLiteral("SaveAsCityDialog"));
    m_name->setObjectName(QStringLiteral("name"));
    m_location->setObjectName(QStringLiteral("location"));
    setWindowTitle(tr("Save Model As"));
    const QFileInfo info(path);
    // An existing folder gives the location only and leaves the name empty. Otherwise the path is
    // split: "/models/town.v2.sqlite" gives the name "town.v2", since completeBaseName cuts just
    // the last suffix, and the location "/models".
    if (info.isDir()) {
        m_location->setText(QDir::cleanPath(info.absoluteFilePath()));
    } else {
        m_name->setText(info.completeBaseName());
        m_location->setText(QDir::cleanPath(info.absolutePath()));
    }
    auto* browse = new QPushButton(tr("Browse..."), this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_location);
    folderRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Location:"), folderRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);
    connect(browse, &QPushButton::clicked, this, &SaveAsCityDialog::browse);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this, &SaveAsCityDialog::updateButtons);
    connect(m_location, &QLineEdit::textChanged, this, &SaveAsCityDialog::updateButtons);
    // The texts were set before the signals were connected, so the first state of OK has to be
    // worked out here.
    updateButtons();
}

SaveAsCityDialog::~SaveAsCityDialog() = default;

void SaveAsCityDialog::setNameReadOnly(bool readOnly)
{
    // Stops typing only: the name is still checked, and one that is not plain keeps OK disabled.
    m_name->setReadOnly(readOnly);
}

QString SaveAsCityDialog::name() const
{
    return m_name->text().trimmed();
}

QString SaveAsCityDialog::location() const
{
    return QDir::cleanPath(m_location->text().trimmed());
}

void SaveAsCityDialog::browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Location"), location());
    // An empty string means that the folder dialog was cancelled; the old location stays.
    if (!folder.isEmpty()) {
        m_location->setText(QDir::cleanPath(folder));
    }
}

void SaveAsCityDialog::updateButtons()
{
    const QString n = name();
    const bool plainName = IsPlainFileName(n);
    // A relative folder is looked up from the process's working directory.
    const bool folder = !m_location->text().trimmed().isEmpty() && QFileInfo(location()).isDir();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(plainName && folder);
}

} // namespace kvo
