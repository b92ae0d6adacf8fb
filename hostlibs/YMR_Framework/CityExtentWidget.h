#pragma once
// The host's widget for the extent of a city model: a group box in which the user either takes
// the entire model or types a rectangle (minimum and maximum easting and northing), shown in the
// model's user coordinate system where that relates to the database's, and kept in the
// database's. It can also start a pick in the 3D view, which it reports through its two signals.
// GUI thread only.
//
// The region it hands out is in the database's coordinate system: the region it was given, as
// long as the user changed no field, else the typed rectangle; null for the entire model.

#include "YMR_Core/GeometryBuffer.h"
#include "YMR_Core/SRSCoordSys.h"

#include <QGroupBox>
#include <QString>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace kvo {

class SRSTransform;

class CityExtentWidget : public QGroupBox
{
    Q_OBJECT
public:
    // Picks a region of the given spatial shape in the active 3D view; false when
    // the user cancelled, with modelClosed set when the model closed meanwhile.
    // The host installs it; without one the widget offers no pick.
    using ScenePicker = std::function<bool(int shape, GeometryBufferPtr& region, bool& modelClosed)>;
    static void setScenePicker(ScenePicker picker);

    explicit CityExtentWidget(QWidget* parent = nullptr);
    ~CityExtentWidget() override;

    // True for one polygon of one ring whose corners are the four corners of its
    // 2D box (the ring may repeat its first point at the end); false for anything
    // else, empty included.
    static bool isExtent(const GeometryBufferPtr& region);

    void setUserCoordSys(const SRSCoordSysPtr& coordSys);
    void setDBCoordSys(const SRSCoordSysPtr& coordSys);
    // Shows the "Select in Scene" button when allowed (and a picker is
    // installed); shape is the host's spatial-shape code of what the pick may
    // draw, passed through to the picker.
    void setAllowSelectInScene(bool allow, int shape);

    void setUseEntireModel(bool entire);
    bool useEntireModel() const;
    // Shows the region's 2D box; null or empty takes nothing.
    void setRegion(const GeometryBufferPtr& region);
    GeometryBufferPtr region() const;
    // False with the reason in error when the typed rectangle is no extent in the
    // database's coordinate system: "The model extent is invalid." for an empty
    // or inverted rectangle, or a message of the conversion from the user's
    // coordinate system.
    bool extentValidInDbCS(QString& error) const;

signals:
    void startingInteractiveSelection();
    void finishedInteractiveSelection(bool modelClosed);

private slots:
    void selectInScene();
    void fieldEdited();
    void updateControls();

private:
    // The typed rectangle in the database's coordinate system; false when it
    // cannot be converted.
    bool typedBoxInDb(ymr::BBox2d& box, QString& error) const;
    void showBox(const ymr::BBox2d& dbBox);
    void updateTransforms();

    QCheckBox* m_entireModel;
    QDoubleSpinBox* m_minX;
    QDoubleSpinBox* m_minY;
    QDoubleSpinBox* m_maxX;
    QDoubleSpinBox* m_maxY;
    QLabel* m_system;
    QPushButton* m_select;
    SRSCoordSysPtr m_userCS;
    SRSCoordSysPtr m_dbCS;
    std::shared_ptr<SRSTransform> m_userToDb;
    std::shared_ptr<SRSTransform> m_dbToUser;
    GeometryBufferPtr m_region;
    bool m_edited = false;
    bool m_allowSelect = false;
    int m_shape = 0;
    bool m_filling = false;
};

} // namespace kvo
