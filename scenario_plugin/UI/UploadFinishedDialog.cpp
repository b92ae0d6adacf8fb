#include "scenario_plugin/UI/UploadFinishedDialog.h"

#include "scenario_plugin/UI/ScenarioShareLinks.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace kvo {

void Ui_UploadFinishedDialog::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("UploadFinishedDialog"));
    auto* main = new QVBoxLayout(dialog);
    // As large as its texts need, at any font, and no larger: the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout;
    label_2 = new QLabel(dialog);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setPixmap(QPixmap(QStringLiteral(":/Icons/successful_activity_32.png")));
    label_2->setAlignment(Qt::AlignCenter);
    grid->addWidget(label_2, 0, 0);
    tlDisplay = new QLabel(dialog);
    tlDisplay->setObjectName(QStringLiteral("tlDisplay"));
    grid->addWidget(tlDisplay, 0, 1);
    tlLinks = new QLabel(dialog);
    tlLinks->setObjectName(QStringLiteral("tlLinks"));
    tlLinks->setTextFormat(Qt::RichText); // our links; the names in them are escaped
    grid->addWidget(tlLinks, 1, 1);
    main->addLayout(grid);
    main->addItem(new QSpacerItem(20, 14, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pbClose = new QPushButton(dialog);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    buttons->addWidget(pbClose);
    main->addLayout(buttons);
    retranslateUi(dialog);
    QObject::connect(pbClose, &QPushButton::clicked, dialog, &QDialog::close);
}

void Ui_UploadFinishedDialog::retranslateUi(QDialog* dialog)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("UploadFinishedDialog", text); };
    dialog->setWindowTitle(tr("Upload Finished"));
    tlDisplay->setText(tr("<font size=5><b>Publishing Scenario Done!</b></font>"));
    tlLinks->setText(tr("Email URL | Open In Web Browser"));
    pbClose->setText(tr("Close"));
}

UploadFinishedDialog::UploadFinishedDialog(const AccessInfo& access, const QString& name, bool isPublic,
                                           QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_ui(std::make_shared<Ui_UploadFinishedDialog>())
{
    Q_UNUSED(isPublic);
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->tlLinks->setOpenExternalLinks(true);
    m_ui->tlLinks->setText(ScenarioShareLinks::build(access, name));
    layout()->activate();
}

UploadFinishedDialog::~UploadFinishedDialog() = default;

} // namespace kvo
