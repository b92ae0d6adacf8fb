#pragma once
// The host's side of opening models for tests that run without ymr-host: the application's
// model opener opens a model database as the active document (its name is the file's base name),
// the document closer closes it, and a reload opens the file again. One document at a time, like
// the host. GUI thread.

#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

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
        m_app.SetDocumentCloser([this](kvo::KvoDocument*) {
            Close();
            return true;
        });
    }
    ~HostModels()
    {
        Close();
        m_app.SetModelOpener(nullptr);
        m_app.SetDocumentCloser(nullptr);
    }
    HostModels(const HostModels&) = delete;
    HostModels& operator=(const HostModels&) = delete;

    bool Open(const QString& path)
    {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        std::shared_ptr<kvo::Database> database = openDatabase(absolute);
        if (!database) {
            return false;
        }
        Close();
        m_document = std::make_unique<kvo::KvoDocument>(QFileInfo(absolute).completeBaseName(), absolute);
        m_document->SetCityModel(std::make_unique<kvo::ModelCity>(database));
        m_document->SetReloadAction([this, absolute] {
            m_document->SetCityModel(nullptr);
            std::shared_ptr<kvo::Database> reopened = openDatabase(absolute);
            m_document->SetCityModel(std::make_unique<kvo::ModelCity>(reopened));
            return reopened != nullptr;
        });
        m_document->SetSaveAction([] { return true; });
        ++m_opened;
        m_app.SetActiveDocument(m_document.get());
        return true;
    }
    void Close()
    {
        if (m_document) {
            m_app.SetActiveDocument(nullptr);
            m_document.reset();
        }
    }
    kvo::KvoDocument* Active() const { return m_document.get(); }
    // How many times a model was opened.
    int Opened() const { return m_opened; }

private:
    static std::shared_ptr<kvo::Database> openDatabase(const QString& path)
    {
        auto database = std::make_shared<kvo::Database>();
        if (!QFileInfo(path).isFile() || !database->Open(kvo::fromQ(path), nullptr)) {
            return nullptr;
        }
        return database;
    }

    kvo::KvoApplication& m_app;
    std::unique_ptr<kvo::KvoDocument> m_document;
    int m_opened = 0;
};

} // namespace ymrtest
