#pragma once
// The host's editor of one 2D region in model coordinates, run as a modal dialog: an extent
// (spatial shape 8) as its minimum and maximum corners, a polygon (shape 1) as its outer ring,
// one "x y" point per line. The editor works on a copy: geometry() is a new buffer with the edited
// region once the dialog was accepted (a closed 2D polygon), the given buffer otherwise. Ok keeps
// the dialog open while the input is no region (empty extent, fewer than three points, a line
// that is not two numbers) and says why. GUI thread only.

#include "YMR_Core/GeometryBuffer.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;

namespace kvo {

class GeometryEditor : public QDialog
{
    Q_OBJECT
public:
    // closeRing: the polygon ring ends with its first point again.
    GeometryEditor(const GeometryBufferPtr& geometry, int shape, bool closeRing, QWidget* parent = nullptr);

    GeometryBufferPtr geometry() const { return m_result; }

public slots:
    void accept() override;

private:
    GeometryBufferPtr edited(QString& error) const;

    int m_shape;
    bool m_closeRing;
    GeometryBufferPtr m_result;
    QDoubleSpinBox* m_corners[4] = {};
    QPlainTextEdit* m_vertices = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace kvo
