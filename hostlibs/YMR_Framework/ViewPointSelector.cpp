/*
 * Edits an eye and a target point in six spin boxes, which are the only store of the values:
 * setViewPoint writes them and viewPoint reads them back, so coordinates come out rounded to three
 * decimals and limited to the range of the fields. The constructor fills them from the active
 * view's camera and remembers the active document, against which documentActivated compares later
 * ones.
 */
#include "YMR_Framework/ViewPointSelector.h"

#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>

namespace kvo {

ViewPointSelector::ViewPointSelector(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ViewPointSelector"));
    setWindowTitle(tr("Set Home Position"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* grid = new QGridLayout(this);
    auto* hint = new QLabel(tr("Move the 3D view to the home view and press OK, or type the eye and target "
                               "points (geocentric, metres)."),
                            this);
    hint->setWordWrap(true);
    grid->addWidget(hint, 0, 0, 1, 4);
    const char* axes[] = {"X", "Y", "Z"};
    for (int i = 0; i < 6; ++i) {
        auto* field = new QDoubleSpinBox(this);
        field->setObjectName(QString(i < 3 ? "dsbEye%1" : "dsbTarget%1").arg(QLatin1String(axes[i % 3])));
        // Decimals and range have to be set before a value is: a spin box rounds and clamps what
        // it is given, and its default range ends at 99.99, far below geocentric coordinates.
        field->setDecimals(3);
        // Beyond the earth's radius with room for a camera high above it.
        field->setRange(-1.0e8, 1.0e8);
        m_fields[i] = field;
        // Fields 0 to 2 are the eye, 3 to 5 the target. For i = 4, the target's Y, this gives row
        // 3 and column 3, under the "Target" label in row 1.
        grid->addWidget(field, 2 + i % 3, 1 + 2 * (i / 3));
    }
    grid->addWidget(new QLabel(tr("Eye"), this), 1, 1);
    grid->addWidget(new QLabel(tr("Target"), this), 1, 3);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QLatin1String(axes[i]), this), 2 + i, 0);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttons, 5, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    KvoApplication* application = KvoApplication::Instance();
    if (application) {
        // Kept for comparison only; the pointer is not followed, so it may outlast the document.
        m_document = application->GetActiveDocument();
        connect(application, &KvoApplication::DocumentActivated, this, &ViewPointSelector::documentActivated);
        // Without an active view the fields stay at 0.
        if (KvoView* view = application->GetActiveView()) {
            ViewPoint point;
            view->graphicsContext()->camera().getEyePosition(point.eyePoint.v.data());
            view->graphicsContext()->camera().getLookAt(point.targetPoint.v.data());
            setViewPoint(point);
        }
    }
}

ViewPointSelector::~ViewPointSelector() = default;

ViewPoint ViewPointSelector::viewPoint() const
{
    ViewPoint point;
    for (int i = 0; i < 3; ++i) {
        point.eyePoint[i] = m_fields[i]->value();
        point.targetPoint[i] = m_fields[3 + i]->value();
    }
    return point;
}

void ViewPointSelector::setViewPoint(const ViewPoint& point)
{
    for (int i = 0; i < 3; ++i) {
        m_fields[i]->setValue(point.eyePoint[i]);
        m_fields[3 + i]->setValue(point.targetPoint[i]);
    }
}

void ViewPointSelector::documentActivated(KvoDocument* document)
{
    // The model the view point belongs to is gone: nothing picked can be used.
    if (document != m_document && isVisible()) {
        // Ends exec() with 2. A null document counts as a change when one was remembered, and a
        // hidden dialog is left alone, so its result is not overwritten.
        done(ModelClosed);
    }
}

} // namespace kvo
