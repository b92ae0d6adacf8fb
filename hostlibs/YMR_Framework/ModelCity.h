#pragma once
// The city model of an open host document, as the plug-ins see it: the model database it works on.
// A plain holder: the document owns it; the database is shared with whoever works on it.

#include <memory>

namespace kvo {

class Database;

class ModelCity
{
public:
    explicit ModelCity(std::shared_ptr<Database> database = nullptr);
    virtual ~ModelCity();

    // The model database; null when the model has none.
    std::shared_ptr<Database> GetDatabase() const { return m_database; }
    void SetDatabase(std::shared_ptr<Database> database) { m_database = std::move(database); }

private:
    std::shared_ptr<Database> m_database;
};

} // namespace kvo
