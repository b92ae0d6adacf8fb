/*
 * Keeps a home camera and its picture for the scenario: loading takes the camera from the record,
 * the button replaces it with a picked one, and applying writes both back. Each change of camera
 * leads to updateThumbnail, which moves the live 3D view's camera to the home position, captures
 * the picture and puts the camera back. The up direction for that shot is not stored but worked
 * out from the eye point by localUp, which depends on the coordinate system of the active model.
 */
#include "scenario_plugin/UI/HomePosition.h"

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioMessage.h"

#include "core_api/Data/CoreCityModel.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ViewPointSelector.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kvo {

namespace {

// False when a link from the application to the database's coordinate system is missing, as well
// as for an arbitrary system. localUp then keeps the z axis.
bool viewIsOnTheGlobe()
{
    KvoApplication* application = KvoApplication::Instance();
    KvoDocument* document = application ? application->GetActiveDocument() : nullptr;
    ModelCity* modelCity = document ? document->GetCityModel() : nullptr;
    api::CoreCityModel* model = modelCity ? modelCity->GetCoreCityModel() : nullptr;
    Database* database = model ? model->Db() : nullptr;
    const SRSCoordSysPtr system = database ? database->GetCoordinateSystem() : nullptr;
    return system && !system->IsArbitrary();
}

// The up direction of a local frame at a point of the view: the WGS 84 ellipsoid's normal for a
// geocentric view, the z axis for a model without a place on the globe (its view works in the
// model's own coordinates).
void localUp(const ymr::Vec<3, double>& p, double up[3])
{
    up[0] = 0.0;
    up[1] = 0.0;
    up[2] = 1.0;
    if (!viewIsOnTheGlobe()) {
        return;
    }
    // Squares of the ellipsoid's equatorial and polar radii in metres. The normal is the gradient
    // of x²/a² + y²/a² + z²/b²; its factor 2 is dropped, since only the direction is kept. The
    // point (6378137, 0, 0) gives n = (1/6378137, 0, 0) and, after division by its length, up =
    // (1, 0, 0).
    const double a2 = 6378137.0 * 6378137.0;
    const double b2 = 6356752.314245 * 6356752.314245;
    double n[3] = {p[0] / a2, p[1] / a2, p[2] / b2};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negation so that a NaN length also returns here with the z axis, as the centre
    // of the globe does.
    if (!(length > 0.0)) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        up[i] = n[i] / length;
    }
}

// Qt keeps override cursors on a stack, so each set needs its restore; the destructor does that on
// every way out of the scope. Copying is barred because a copy would restore twice.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

void Ui_HomePosition::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("HomePosition"));
    page->resize(166, 208);
    verticalLayout_2 = new QVBoxLayout(page);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    homePosBox = new QGroupBox(page);
    homePosBox->setObjectName(QStringLiteral("homePosBox"));
    verticalLayout = new QVBoxLayout(homePosBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    homePosLabel = new QLabel(homePosBox);
    homePosLabel->setObjectName(QStringLiteral("homePosLabel"));
    homePosLabel->setMinimumSize(128, 128);
    homePosLabel->setFrameShape(QFrame::StyledPanel);
    verticalLayout->addWidget(homePosLabel);
    homePosButton = new QPushButton(homePosBox);
    homePosButton->setObjectName(QStringLiteral("homePosButton"));
    verticalLayout->addWidget(homePosButton);
    verticalLayout_2->addWidget(homePosBox);
    retranslateUi(page);
}

void Ui_HomePosition::retranslateUi(QWidget* page)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("HomePosition", text); };
    page->setWindowTitle(tr("Form"));
    homePosBox->setTitle(tr("Set Home Position"));
    homePosButton->setText(tr("Set Home"));
}

HomePosition::HomePosition(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(new Ui_HomePosition)
{
    m_ui->setupUi(this);
    connect(m_ui->homePosButton, &QPushButton::clicked, this, &HomePosition::onSetHomeButtonClicked);
}

HomePosition::~HomePosition()
{
    delete m_ui;
}

void HomePosition::loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name)
{
    Q_UNUSED(name);
    if (!scenario) {
        return;
    }
    BusyCursor busy;
    // The default has to be set before the two reads below, which copy the record's camera into
    // the page.
    if (!scenario->isHomePositionInitialized()) {
        scenario->initDefaultHomePosition();
    }
    m_cameraPosition = scenario->getCameraPosition();
    m_cameraTarget = scenario->getCameraLookAt();
    // Without a home camera (no view, or a model without content) there is nothing to picture.
    if (scenario->isHomePositionInitialized()) {
        // The picture is captured anew, not read from the record, so a page that was only opened
        // and applied can already store a new thumbnail.
        updateThumbnail();
    }
}

bool HomePosition::applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply)
{
    Q_UNUSED(error);
    if (!scenario) {
        return false;
    }
    // This page has nothing to refuse, so a mere check succeeds for any record.
    if (!apply) {
        return true;
    }
    scenario->setHomePosition(m_cameraPosition, m_cameraTarget);
    // Empty means that no capture has succeeded on this page; the record then keeps the picture it
    // has.
    if (!m_thumbnail.empty()) {
        scenario->setHomeThumbnail(m_thumbnail);
    }
    return true;
}

void HomePosition::onSetHomeButtonClicked()
{
    // The two signals bracket the picker. The second is sent for every result, cancelling
    // included, so that the editor can rely on getting the end of what it saw start.
    emit startingInteractiveDefinition();
    ViewPointSelector selector;
    const int result = selector.exec();
    // Only an accepted pick changes the camera; otherwise camera and thumbnail stay as they were.
    if (result == QDialog::Accepted) {
        const ViewPoint point = selector.viewPoint();
        m_cameraPosition = point.eyePoint;
        m_cameraTarget = point.targetPoint;
        updateThumbnail();
    }
    emit finishedInteractiveDefinition(result == ViewPointSelector::ModelClosed);
}

void HomePosition::updateThumbnail()
{
    KvoApplication* application = KvoApplication::Instance();
    KvoView* view = application ? application->GetActiveView() : nullptr;
    // Without a 3D view there is nothing to take a picture of; the record keeps its thumbnail.
    if (!view) {
        return;
    }
    RGXCamera& camera = view->graphicsContext()->camera();
    // The user's own camera is saved here, since the view is borrowed for the shot.
    double eye[3];
    double lookAt[3];
    double up[3];
    camera.getEyePosition(eye);
    camera.getLookAt(lookAt);
    camera.getUp(up);

    double homeUp[3];
    // Taken at the eye point, not the target, so the picture stands upright where the camera is.
    localUp(m_cameraPosition, homeUp);
    camera.setViewPoint(m_cameraPosition.v.data(), m_cameraTarget.v.data(), homeUp);
    QPixmap pixmap;
    // The call is given no camera, so the view's camera has to be in the home position before it.
    const std::string thumbnail =
        Scenario::CreateHomePositionThumbnail(Scenario::ThumbnailWidth, Scenario::ThumbnailHeight, &pixmap);
    // Put back before the result is looked at, so that the early return on failure leaves the
    // user's view in place too. The refresh and the event processing let it be redrawn before a
    // warning can open.
    camera.setViewPoint(eye, lookAt, up);
    view->refresh();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    if (thumbnail.empty()) {
        ScenarioMessage::warning(
            scenariolog::Scenario, this, tr("Home Position Thumbnail"),
            tr("An error occurred during screenshot capturing. Please see the Message Log "
               "for details"));
        return;
    }
    // Label and string change together and only after a successful capture, so the picture shown
    // is the one applySettings stores.
    m_ui->homePosLabel->setPixmap(pixmap);
    m_thumbnail = thumbnail;
}

} // namespace kvo
