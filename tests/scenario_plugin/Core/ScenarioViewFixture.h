#pragma once
// A host with one open document for the scenario export steps: a model database of the given
// coordinate system, its 3D view over a flat ground, and a scenario record. Tests reach the
// record's private export steps through ScenarioTestAccess.

#include "scenario_plugin/Core/Scenario.h"

#include "support/CoreModelFixture.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_ViewerCore/ScenarioInfo.h"

namespace kvo {

struct ScenarioTestAccess
{
    static void exportHomePosition(const Scenario& s, ymrv::ScenarioInfo& info, const SRSCoordSysPtr& utm,
                                   const ymr::Vec<3, double>& origin)
    {
        s.exportHomePosition(info, utm, origin);
    }
    static void exportWatermarks(const Scenario& s, ymrv::ScenarioInfo& info, const std::wstring& folder)
    {
        s.exportWatermarks(info, folder);
    }
    static bool exportSkyTexture(const Scenario& s, const std::wstring& folder)
    {
        return s.exportSkyTexture(folder);
    }
    static void exportReelcastSequences(const Scenario& s, ymrv::ScenarioInfo& info, const SRSCoordSysPtr& cs,
                                        const ymr::Vec<3, double>& origin, const std::wstring& folder)
    {
        s.exportReelcastSequences(info, cs, origin, folder);
    }
    // The record keeps no Reelcast selection of its own; the export reads whatever it holds.
    static void chooseReelcastSequences(Scenario& s, const std::vector<uint64_t>& indexes, int autoplay)
    {
        s.m_reelcastSequences = indexes;
        s.m_reelcastAutoPlaySequence = autoplay;
    }
};

} // namespace kvo

namespace ymrtest {

class ScenarioViewFixture : public ModelFixture
{
protected:
    // Opens a new model of the system as the active document, with a view whose ground is flat
    // at groundZ over (-1000, -1000) .. (1000, 1000) around centre.
    void openDocument(const std::wstring& system, double cx = 0, double cy = 0, double groundZ = 10.0)
    {
        kvo::api::NewCityModelConfig config;
        config.modelCSCode = system;
        model = createModel(L"Town", config);
        ASSERT_TRUE(model && model->Db());
        document = std::make_unique<kvo::KvoDocument>("Town", kvo::toQ(modelPath()));
        auto city = std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(model, model->Db()));
        city->SetCoreCityModel(model);
        document->SetCityModel(std::move(city));
        auto view = std::make_unique<kvo::KvoView>();
        auto scene = std::make_shared<kvo::RGXScene>();
        scene->coordSys = model->Db()->GetCoordinateSystem();
        kvo::RGXScene::Mesh ground;
        ground.ground = true;
        ground.color = {{200, 40, 40, 255}};
        ground.positions = {{{cx - 1000, cy - 1000, groundZ}},
                            {{cx + 1000, cy - 1000, groundZ}},
                            {{cx + 1000, cy + 1000, groundZ}},
                            {{cx - 1000, cy + 1000, groundZ}}};
        ground.indices = {0, 1, 2, 0, 2, 3};
        scene->meshes.push_back(ground);
        view->graphicsContext()->setScene(scene);
        document->SetView(std::move(view));
        app.SetActiveDocument(document.get());
    }

    void TearDown() override { app.SetActiveDocument(nullptr); }

    kvo::KvoApplication app;
    kvo::api::CoreCityModelPtr model;
    std::unique_ptr<kvo::KvoDocument> document;
    kvo::Scenario scenario;
};

} // namespace ymrtest
