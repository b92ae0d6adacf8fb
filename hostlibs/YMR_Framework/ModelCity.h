#pragma once
// The city model of an open host document, as the plug-ins see it: the model database it works on.
// A plain holder: the document owns it; the database is shared with whoever works on it.

#include <QString>

#include <memory>

namespace kvo {

class Database;
namespace api {
class CoreCityModel;
}

class ModelCity
{
public:
    explicit ModelCity(std::shared_ptr<Database> database = nullptr);
    virtual ~ModelCity();

    // The model database; null when the model has none.
    std::shared_ptr<Database> GetDatabase() const { return m_database; }
    void SetDatabase(std::shared_ptr<Database> database) { m_database = std::move(database); }
    // The same model as the core API sees it (its folders, its undo steps); null when the host
    // opened the model without it.
    api::CoreCityModel* GetCoreCityModel() const { return m_coreModel.get(); }
    void SetCoreCityModel(std::shared_ptr<api::CoreCityModel> model) { m_coreModel = std::move(model); }

    // The folder of the resources that exports of the model draw on ("assets": generator
    // textures; "Mobile": the web viewer template and the avatar of scenario packages), ending
    // with "/": the one set for the model, else the host's resource folder.
    QString GetFolderPath() const;
    void SetFolderPath(const QString& folder) { m_folderPath = folder; }

private:
    std::shared_ptr<Database> m_database;
    QString m_folderPath;
    std::shared_ptr<api::CoreCityModel> m_coreModel;
};

} // namespace kvo
