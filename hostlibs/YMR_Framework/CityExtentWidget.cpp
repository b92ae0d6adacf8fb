/*
 * Lets the user fix the extent of a city model by typing it, by picking it in the 3D view or by
 * taking the entire model, and hands it back in the database's coordinate system. showBox fills
 * the four fields from the region given to setRegion, and typedBoxInDb reads them back. Between
 * the two, m_edited decides the source: until a field is changed the given region is returned as
 * it is, afterwards the fields count. Both coordinate system setters rebuild the transforms and
 * the label, so they may be called in either order.
 */
#include "YMR_Framework/CityExtentWidget.h"

#include "YMR_Core/SRSTransform.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <vector>

namespace kvo {

namespace {

// One picker serves all widgets of the process. As a function-local static it is built on first
// use, so it does not depend on the order in which other globals are initialised.
CityExtentWidget::ScenePicker& scenePicker()
{
    static CityExtentWidget::ScenePicker picker;
    return picker;
}

QDoubleSpinBox* coordinateBox(QWidget* parent, const char* name)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(3);
    // Wide enough for projected metres and for degrees alike.
    box->setRange(-1.0e9, 1.0e9);
    return box;
}

} // namespace

// Widgets that exist already show or hide their pick button only with their next updateControls,
// so install the picker before building them.
void CityExtentWidget::setScenePicker(ScenePicker picker)
{
    scenePicker() = std::move(picker);
}

CityExtentWidget::CityExtentWidget(QWidget* parent) : QGroupBox(parent)
{
    auto* grid = new QGridLayout(this);
    m_entireModel = new QCheckBox(tr("Use entire model"), this);
    m_entireModel->setObjectName(QStringLiteral("cbEntireModel"));
    grid->addWidget(m_entireModel, 0, 0, 1, 4);
    m_minX = coordinateBox(this, "dsbMinX");
    m_minY = coordinateBox(this, "dsbMinY");
    m_maxX = coordinateBox(this, "dsbMaxX");
    m_maxY = coordinateBox(this, "dsbMaxY");
    grid->addWidget(new QLabel(tr("Min X:"), this), 1, 0);
    grid->addWidget(m_minX, 1, 1);
    grid->addWidget(new QLabel(tr("Min Y:"), this), 1, 2);
    grid->addWidget(m_minY, 1, 3);
    grid->addWidget(new QLabel(tr("Max X:"), this), 2, 0);
    grid->addWidget(m_maxX, 2, 1);
    grid->addWidget(new QLabel(tr("Max Y:"), this), 2, 2);
    grid->addWidget(m_maxY, 2, 3);
    m_system = new QLabel(this);
    m_system->setObjectName(QStringLiteral("lblCoordinateSystem"));
    grid->addWidget(m_system, 3, 0, 1, 4);
    m_select = new QPushButton(tr("Select in Scene"), this);
    m_select->setObjectName(QStringLiteral("pbSelectInScene"));
    grid->addWidget(m_select, 4, 0, 1, 4);

    // setValue emits this signal too, not just the user's typing, which is why showBox raises
    // m_filling.
    for (QDoubleSpinBox* box : {m_minX, m_minY, m_maxX, m_maxY}) {
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CityExtentWidget::fieldEdited);
    }
    connect(m_entireModel, &QCheckBox::toggled, this, &CityExtentWidget::updateControls);
    connect(m_select, &QPushButton::clicked, this, &CityExtentWidget::selectInScene);
    updateControls();
}

CityExtentWidget::~CityExtentWidget() = default;

bool CityExtentWidget::isExtent(const GeometryBufferPtr& region)
{
    if (!region || region->type() != GeometryBuffer::Type::Polygon || region->parts().size() != 1) {
        return false;
    }
    std::vector<GeometryBuffer::Point> ring = region->parts().front();
    if (ring.size() == 5 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
        ring.pop_back();
    }
    if (ring.size() != 4) {
        return false;
    }
    const ymr::BBox2d box = region->GetBBox2d();
    if (!(box.max[0] > box.min[0] && box.max[1] > box.min[1])) {
        return false;
    }
    // Each point a corner, and consecutive points share an x or a y: no diagonal edges.
    for (size_t i = 0; i < ring.size(); ++i) {
        // The bow tie (0,0), (2,1), (2,0), (0,1) consists of corners only, yet its first edge
        // changes x and y at once and is refused. The modulo adds the edge from the last point
        // back to the first.
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        const bool corner =
            (p.x == box.min[0] || p.x == box.max[0]) && (p.y == box.min[1] || p.y == box.max[1]);
        if (!corner || (p.x != q.x && p.y != q.y)) {
            return false;
        }
    }
    return true;
}

void CityExtentWidget::setUserCoordSys(const SRSCoordSysPtr& coordSys)
{
    m_userCS = coordSys;
    updateTransforms();
}

void CityExtentWidget::setDBCoordSys(const SRSCoordSysPtr& coordSys)
{
    m_dbCS = coordSys;
    updateTransforms();
}

void CityExtentWidget::updateTransforms()
{
    m_userToDb.reset();
    m_dbToUser.reset();
    // The user's system is only shown where it relates to the database's: an arbitrary system
    // has no place on the globe, so its rectangle is typed as it is stored.
    if (m_userCS && m_dbCS && !m_userCS->IsArbitrary() && !m_dbCS->IsArbitrary() &&
        m_userCS->GetCode() != m_dbCS->GetCode()) {
        m_userToDb = SRSTransform::Create(m_userCS, m_dbCS);
        m_dbToUser = SRSTransform::Create(m_dbCS, m_userCS);
        // Keep both directions or neither: the label below takes a set m_userToDb as the sign that
        // the fields are in the user's system, and showBox relies on the other one.
        if (!m_userToDb || !m_dbToUser) {
            m_userToDb.reset();
            m_dbToUser.reset();
        }
    }
    const SRSCoordSysPtr& shown = m_userToDb ? m_userCS : m_dbCS;
    m_system->setText(shown ? tr("Coordinates in %1").arg(QString::fromStdWString(shown->GetCode()))
                            : QString());
    if (m_region) {
        showBox(m_region->GetBBox2d());
    }
}

void CityExtentWidget::setAllowSelectInScene(bool allow, int shape)
{
    m_allowSelect = allow;
    m_shape = shape;
    updateControls();
}

void CityExtentWidget::setUseEntireModel(bool entire)
{
    m_entireModel->setChecked(entire);
}

bool CityExtentWidget::useEntireModel() const
{
    return m_entireModel->isChecked();
}

void CityExtentWidget::setRegion(const GeometryBufferPtr& region)
{
    if (!region || region->parts().empty()) {
        return;
    }
    m_region = region;
    // The fields hold three decimals only. While this flag is clear, region() returns the buffer
    // itself and not a rectangle rebuilt from rounded values.
    m_edited = false;
    // Unticking runs updateControls through the toggled signal and so enables the fields. A region
    // picked while the entire model was chosen thereby replaces that choice.
    m_entireModel->setChecked(false);
    showBox(region->GetBBox2d());
}

// Null stands for two cases: the entire model, and a rectangle that typedBoxInDb refuses, whose
// reason is dropped here. useEntireModel tells them apart, and extentValidInDbCS gives the reason.
GeometryBufferPtr CityExtentWidget::region() const
{
    if (useEntireModel()) {
        return nullptr;
    }
    if (m_region && !m_edited) {
        return m_region;
    }
    ymr::BBox2d box;
    QString error;
    if (!typedBoxInDb(box, error)) {
        return nullptr;
    }
    return GeometryBuffer::FromBBox(box);
}

bool CityExtentWidget::extentValidInDbCS(QString& error) const
{
    if (m_region && !m_edited) {
        return true;
    }
    ymr::BBox2d box;
    if (!typedBoxInDb(box, error)) {
        return false;
    }
    // typedBoxInDb compared the numbers as typed. The test is repeated on its result because the
    // order of the corners before a conversion does not prove their order after it.
    if (!(box.max[0] > box.min[0] && box.max[1] > box.min[1])) {
        error = tr("The model extent is invalid.");
        return false;
    }
    return true;
}

bool CityExtentWidget::typedBoxInDb(ymr::BBox2d& box, QString& error) const
{
    box = ymr::BBox2d();
    box.min[0] = m_minX->value();
    box.min[1] = m_minY->value();
    box.max[0] = m_maxX->value();
    box.max[1] = m_maxY->value();
    // Equal sides fail as well: a minimum and maximum x of 10 enclose no area. The box is filled
    // by now, so a caller must not use it after a false.
    if (!(box.max[0] > box.min[0] && box.max[1] > box.min[1])) {
        error = tr("The model extent is invalid.");
        return false;
    }
    if (m_userCS && m_dbCS && m_userCS->GetCode() != m_dbCS->GetCode()) {
        const auto transform = SRSTransform::Create(m_userCS, m_dbCS);
        if (!transform || !transform->Transform(box)) {
            error = tr("The extent cannot be converted from %1 to %2.")
                        .arg(QString::fromStdWString(m_userCS->GetCode()),
                             QString::fromStdWString(m_dbCS->GetCode()));
            return false;
        }
    }
    return true;
}

void CityExtentWidget::showBox(const ymr::BBox2d& dbBox)
{
    ymr::BBox2d box = dbBox;
    if (m_dbToUser && !m_dbToUser->Transform(box)) {
        box = dbBox;
    }
    // Without the flag, fieldEdited would take the values set here for typing, and region() would
    // stop returning the given region.
    m_filling = true;
    m_minX->setValue(box.min[0]);
    m_minY->setValue(box.min[1]);
    m_maxX->setValue(box.max[0]);
    m_maxY->setValue(box.max[1]);
    m_filling = false;
}

void CityExtentWidget::fieldEdited()
{
    if (!m_filling) {
        m_edited = true;
    }
}

void CityExtentWidget::updateControls()
{
    const bool typed = !useEntireModel();
    for (QDoubleSpinBox* box : {m_minX, m_minY, m_maxX, m_maxY}) {
        box->setEnabled(typed);
    }
    // The button does not depend on the check box, so a pick can also start while the entire model
    // is chosen.
    m_select->setVisible(m_allowSelect && bool(scenePicker()));
}

void CityExtentWidget::selectInScene()
{
    if (!scenePicker()) {
        return;
    }
    emit startingInteractiveSelection();
    GeometryBufferPtr picked;
    bool modelClosed = false;
    if (scenePicker()(m_shape, picked, modelClosed) && picked && !modelClosed) {
        setRegion(picked);
    }
    // Sent after a cancelled pick as well, so listeners to the starting signal get its counterpart
    // in that case too.
    emit finishedInteractiveSelection(modelClosed);
}

} // namespace kvo
