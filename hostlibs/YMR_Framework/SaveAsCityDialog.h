#pragma once
// The host's save-as dialog of a model: a name and a folder, taken from the path it is opened with
// ("<folder>/<name>.sqlite"; the folder alone when the path is a folder). OK is enabled only for
// a name that is a plain file name (no folder separators, not "." or "..") and an existing
// folder. GUI thread only.

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;

namespace kvo {

class SaveAsCityDialog : public QDialog
{
    Q_OBJECT
public:
    SaveAsCityDialog(const QString& path, QWidget* parent);
    ~SaveAsCityDialog() override;

    void setNameReadOnly(bool readOnly);
    // Trimmed.
    QString name() const;
    // The folder without a trailing "/".
    QString location() const;

private slots:
    void browse();
    void updateButtons();

private:
    QLineEdit* m_name;
    QLineEdit* m_location;
    QDialogButtonBox* m_buttons;
};

} // namespace kvo
