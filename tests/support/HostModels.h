#pragma once
// The host's side of models for tests that run without ymr-host: the application's model opener
// opens a model database as the active document (its name is the file's base name), its creator
// makes a new model and opens it, its deleter deletes a model (closing it first when it is
// active), the document closer closes it, and a reload opens the file again. Models are opened
// through the core API as the host does, so the document's city model carries its core model
// (imports). One document at a time, like the host. GUI thread.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <memory>

namespace ymrtest {

class HostModels
{
public:
    explicit HostModels(kvo::KvoApplication& app) : m_app(app)
    {
        m_app.SetModelOpener([this](const QString& path) { return Open(path); });
        m_app.SetModelCreator(
            [this](const QString& name, const QString& path) { return Create(name, path); });
        m_app.SetModelDeleter([this](const QString& path) { return Delete(path); });
        m_app.SetDocumentCloser([this](kvo::KvoDocument*) {
            Close();
            return true;
        });
    }
    ~HostModels()
    {
        Close();
        m_app.SetModelOpener(nullptr);
        m_app.SetModelCreator(nullptr);
        m_app.SetModelDeleter(nullptr);
        m_app.SetDocumentCloser(nullptr);
    }
    HostModels(const HostModels&) = delete;
    HostModels& operator=(const HostModels&) = delete;

    bool Open(const QString& path)
    {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (!QFileInfo(absolute).isFile()) {
            return false;
        }
        kvo::api::CoreCityModelPtr model = manager().openCityModel(kvo::fromQ(absolute).c_str(), nullptr);
        if (!model || !model->Db()) {
            return false;
        }
        Close();
        m_model = model;
        m_document = std::make_unique<kvo::KvoDocument>(QFileInfo(absolute).completeBaseName(), absolute);
        attach();
        m_document->SetReloadAction([this, absolute] {
            m_document->SetCityModel(nullptr);
            m_model.reset();
            m_model = manager().openCityModel(kvo::fromQ(absolute).c_str(), nullptr);
            if (!m_model || !m_model->Db()) {
                return false;
            }
            attach();
            return true;
        });
        m_document->SetSaveAction([] { return true; });
        ++m_opened;
        m_app.SetActiveDocument(m_document.get());
        return true;
    }
    bool Create(const QString& name, const QString& path)
    {
        const QFileInfo file(path);
        if (file.exists() || !QDir().mkpath(file.absolutePath())) {
            return false;
        }
        kvo::api::NewCityModelConfig config;
        config.name = kvo::fromQ(name);
        const kvo::api::CoreCityModelPtr created =
            manager().newCityModel(config, kvo::fromQ(file.absoluteFilePath()).c_str());
        return created && created->Db() && Open(file.absoluteFilePath());
    }
    bool Delete(const QString& path)
    {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (m_document && m_document->GetFilePath() == absolute) {
            Close();
        }
        return manager().deleteCityModel(kvo::fromQ(absolute).c_str());
    }
    void Close()
    {
        if (m_document) {
            m_app.SetActiveDocument(nullptr);
            m_document.reset();
        }
        m_model.reset();
    }
    kvo::KvoDocument* Active() const { return m_document.get(); }
    // How many times a model was opened.
    int Opened() const { return m_opened; }

private:
    // The host's resources (the styles a new model copies) are the application's.
    kvo::api::CoreCityModelManager& manager()
    {
        const QString resources = m_app.GetResourceFolder();
        if (!resources.isEmpty() && kvo::toQ(m_manager.getResourceDataFolder()) != resources) {
            m_manager.setResourceDataFolder(kvo::fromQ(resources).c_str());
        }
        return m_manager;
    }
    void attach()
    {
        // The document's database shares the model's lifetime.
        m_document->SetCityModel(
            std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(m_model, m_model->Db())));
        m_document->GetCityModel()->SetCoreCityModel(m_model);
    }

    kvo::KvoApplication& m_app;
    kvo::api::CoreCityModelManager m_manager;
    kvo::api::CoreCityModelPtr m_model;
    std::unique_ptr<kvo::KvoDocument> m_document;
    int m_opened = 0;
};

} // namespace ymrtest
