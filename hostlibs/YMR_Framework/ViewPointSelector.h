#pragma once
// The host's picker of a view point: a modal dialog that starts at the camera of the active 3D
// view and lets the user take it, or type eye and target (geocentric metres). exec() gives
// Accepted (1), Rejected (0), or ModelClosed (2) when the active document went away while the
// picker was open. GUI thread only.

#include "YMR_Core/BBox.h"

#include <QDialog>

class QDialogButtonBox;
class QDoubleSpinBox;

namespace kvo {

class KvoDocument;

struct ViewPoint
{
    ymr::Vec<3, double> eyePoint;
    ymr::Vec<3, double> targetPoint;
};

class ViewPointSelector : public QDialog
{
    Q_OBJECT
public:
    enum Result
    {
        ModelClosed = 2
    };

    explicit ViewPointSelector(QWidget* parent = nullptr);
    ~ViewPointSelector() override;

    // What the fields hold: the active view's camera until the user changes them.
    ViewPoint viewPoint() const;
    void setViewPoint(const ViewPoint& point);

private slots:
    void documentActivated(KvoDocument* document);

private:
    QDoubleSpinBox* m_fields[6];
    KvoDocument* m_document = nullptr;
};

} // namespace kvo
