#pragma once
// An open document of the host: a model file with its city model. The plug-ins take the model
// database to work on from it. Owns its city model; used on the thread that owns the document.

#include "YMR_Framework/ModelCity.h"

#include <memory>
#include <string>

namespace kvo {

class KvoDocument
{
public:
    explicit KvoDocument(std::wstring path = std::wstring());
    virtual ~KvoDocument();
    KvoDocument(const KvoDocument&) = delete;
    KvoDocument& operator=(const KvoDocument&) = delete;

    const std::wstring& GetPath() const { return m_path; }
    // The document's city model; null while none is loaded.
    ModelCity* GetCityModel() const { return m_model.get(); }
    void SetCityModel(std::unique_ptr<ModelCity> model) { m_model = std::move(model); }

private:
    std::wstring m_path;
    std::unique_ptr<ModelCity> m_model;
};

} // namespace kvo
