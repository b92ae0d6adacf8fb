/*
 * Edits one region in a dialog, either as four corner fields or as a text with one vertex per
 * line. The constructor builds the input that fits m_shape and fills it from the given geometry;
 * on Ok, accept has edited turn the input into a new buffer, or shows why it cannot. Only one of
 * the two inputs exists, so the constructor and edited must branch on the shape in the same way.
 * The result starts as the given buffer and is replaced only after a successful edit.
 */
#include "YMR_Framework/GeometryEditor.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <limits>

namespace kvo {

namespace {

constexpr int ExtentShape = 8;

} // namespace

GeometryEditor::GeometryEditor(const GeometryBufferPtr& geometry, int shape, bool closeRing, QWidget* parent)
    : QDialog(parent), m_shape(shape), m_closeRing(closeRing), m_result(geometry)
{
    setObjectName(QStringLiteral("GeometryEditor"));
    setWindowTitle(tr("Edit Region"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    if (shape == ExtentShape) {
        auto* form = new QFormLayout;
        const ymr::BBox2d box = geometry ? geometry->GetBBox2d() : ymr::BBox2d();
        const double values[4] = {box.min[0], box.min[1], box.max[0], box.max[1]};
        const char* names[4] = {"dsbMinX", "dsbMinY", "dsbMaxX", "dsbMaxY"};
        const QString labels[4] = {tr("Minimum X"), tr("Minimum Y"), tr("Maximum X"), tr("Maximum Y")};
        for (int i = 0; i < 4; ++i) {
            m_corners[i] = new QDoubleSpinBox(this);
            m_corners[i]->setObjectName(QLatin1String(names[i]));
            m_corners[i]->setDecimals(3);
            m_corners[i]->setRange(-1e12, 1e12);
            // Without a region the fields start at 0. Ok then refuses them, as 0 > 0 is false,
            // until real corners are entered.
            m_corners[i]->setValue(box.isEmpty() ? 0.0 : values[i]);
            form->addRow(labels[i], m_corners[i]);
        }
        layout->addLayout(form);
    } else {
        m_vertices = new QPlainTextEdit(this);
        m_vertices->setObjectName(QStringLiteral("pteVertices"));
        QStringList lines;
        if (geometry && !geometry->parts().empty()) {
            auto ring = geometry->parts().front();
            // The repeated end point is left out of the text, so that moving the first vertex
            // takes one change and not two equal ones.
            if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
                ring.pop_back();
            }
            for (const auto& p : ring) {
                // 17 significant digits are enough to bring a double back unchanged, so a vertex
                // that is not touched keeps its exact value.
                lines << QStringLiteral("%1 %2").arg(p.x, 0, 'g', 17).arg(p.y, 0, 'g', 17);
            }
        }
        m_vertices->setPlainText(lines.join(QLatin1Char('\n')));
        layout->addWidget(m_vertices);
    }
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("lblError"));
    m_error->setWordWrap(true);
    layout->addWidget(m_error);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &GeometryEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &GeometryEditor::reject);
    layout->addWidget(buttons);
}

GeometryBufferPtr GeometryEditor::edited(QString& error) const
{
    if (m_shape == ExtentShape) {
        const double x0 = m_corners[0]->value(), y0 = m_corners[1]->value();
        const double x1 = m_corners[2]->value(), y1 = m_corners[3]->value();
        if (!(x1 > x0 && y1 > y0)) {
            error = tr("The maximum must lie above the minimum on both axes.");
            return nullptr;
        }
        return GeometryBuffer::FromBBox(ymr::makeBox2d(x0, y0, x1, y1));
    }
    std::vector<GeometryBuffer::Point> ring;
    const QStringList lines = m_vertices->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList xy = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okX = false, okY = false;
        GeometryBuffer::Point p;
        if (xy.size() == 2) {
            p.x = xy[0].toDouble(&okX);
            p.y = xy[1].toDouble(&okY);
        }
        if (!okX || !okY) {
            error = tr("\"%1\" is not a point: give x and y, separated by a blank.").arg(line.trimmed());
            return nullptr;
        }
        ring.push_back(p);
    }
    // A closing point typed by the user is dropped before counting: A, B, C, A passes as three
    // points, while A, B, A is only two. m_closeRing alone then decides whether the ring ends with
    // its first point.
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
        ring.pop_back();
    }
    if (ring.size() < 3) {
        error = tr("A region needs at least three points.");
        return nullptr;
    }
    if (m_closeRing) {
        ring.push_back(ring.front());
    }
    auto polygon = std::make_shared<GeometryBuffer>();
    polygon->setType(GeometryBuffer::Type::Polygon, false);
    polygon->addPart(std::move(ring));
    // Has to follow addPart, as there is no ring to orient before.
    polygon->OrientPolygons(true);
    return polygon;
}

void GeometryEditor::accept()
{
    QString error;
    GeometryBufferPtr region = edited(error);
    // Returning before QDialog::accept keeps the dialog open with the input as typed, and m_result
    // as it was.
    if (!region) {
        m_error->setText(error);
        return;
    }
    m_result = region;
    QDialog::accept();
}

} // namespace kvo
