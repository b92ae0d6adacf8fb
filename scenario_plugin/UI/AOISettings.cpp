/*
 * Wraps the host's extent widget as a settings page and moves the region between the widget and
 * the scenario record. The constructor gives the widget the coordinate systems of the active
 * document's model, loadSettings fills it from the record, and applySettings checks it and, when
 * asked, writes the region back. The page keeps no region of its own: between loading and
 * applying, the widget holds the state.
 */
#include "scenario_plugin/UI/AOISettings.h"

#include "scenario_plugin/Core/Scenario.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/CityExtentWidget.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "core_api/Data/CoreCityModel.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace kvo {

namespace {

// The value the host's extent widget takes for a pick of a rectangle or a polygon.
const int SelectExtentOrPolygon = 9;

} // namespace

// The layout and the widget are created with the page as parent, which deletes them. retranslateUi
// comes last because it writes to gbExtent.
void Ui_AOISettings::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("AOISettings"));
    page->resize(400, 193);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gbExtent = new CityExtentWidget(page);
    gbExtent->setObjectName(QStringLiteral("gbExtent"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setVerticalStretch(2);
    gbExtent->setSizePolicy(policy);
    verticalLayout->addWidget(gbExtent);
    retranslateUi(page);
}

void Ui_AOISettings::retranslateUi(QWidget* page)
{
    // This class is no QObject and has no tr of its own, so the translation context is named by
    // hand.
    auto tr = [](const char* text) { return QCoreApplication::translate("AOISettings", text); };
    page->setWindowTitle(tr("Form"));
    gbExtent->setTitle(tr("Define Area of Interest"));
}

AOISettings::AOISettings(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(new Ui_AOISettings)
{
    m_ui->setupUi(this);
    KvoApplication* application = KvoApplication::Instance();
    // Each link of this chain may be missing. Without a model the page still opens, and the widget
    // is given no coordinate systems.
    KvoDocument* document = application ? application->GetActiveDocument() : nullptr;
    ModelCity* modelCity = document ? document->GetCityModel() : nullptr;
    api::CoreCityModel* model = modelCity ? modelCity->GetCoreCityModel() : nullptr;
    if (model) {
        m_ui->gbExtent->setUserCoordSys(model->getUserCS());
        if (Database* database = model->Db()) {
            m_ui->gbExtent->setDBCoordSys(database->GetCoordinateSystem());
        }
    }
    m_ui->gbExtent->setAllowSelectInScene(true, SelectExtentOrPolygon);
    connect(m_ui->gbExtent, &CityExtentWidget::startingInteractiveSelection, this,
            &AOISettings::startingInteractiveSelection);
    connect(m_ui->gbExtent, &CityExtentWidget::finishedInteractiveSelection, this,
            &AOISettings::finishedInteractiveSelection);
}

AOISettings::~AOISettings()
{
    // Frees only the struct of pointers; the widgets it points to are children of the page and go
    // with it.
    delete m_ui;
}

void AOISettings::loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name)
{
    if (!scenario) {
        return;
    }
    // With neither a region nor a name, the widget stays as it was built.
    if (scenario->getRegion()) {
        m_ui->gbExtent->setRegion(scenario->getRegion());
    } else if (!name.isEmpty()) {
        // A stored scenario without a region covers the entire model.
        m_ui->gbExtent->setUseEntireModel(true);
    }
}

bool AOISettings::applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply)
{
    if (!scenario) {
        return false;
    }
    // The entire model needs no extent, so the validity check runs only for a chosen one.
    if (!m_ui->gbExtent->useEntireModel() && !m_ui->gbExtent->extentValidInDbCS(error)) {
        // Compares with the widget's message in the widget's own translation context, so the match
        // holds in a translated interface too. It depends on the exact source text: if that
        // changes in the widget, its message reaches the user unreplaced.
        if (error == CityExtentWidget::tr("The model extent is invalid.")) {
            error = tr("Please define an extent for the Scenario.");
        }
        return false;
    }
    // With apply false the call is only a check and leaves the record untouched.
    if (apply) {
        scenario->setRegion(m_ui->gbExtent->region());
    }
    return true;
}

} // namespace kvo
