#pragma once
// The service's list of the scenarios of a group, read from its reply text: a JSON array whose
// elements are {"Scenario": {...}} objects (or the scenario objects themselves) with "Name",
// "Description", "Size", "Public", "AccountId", "GroupId", "ModificationAuthor" and the
// modification date, either "ModificationDate" or "Revision"."ModificationDate".
//
// read fails (false, the list emptied) for text that is not such an array, and for an element
// that is not an object or has no "Name" text: a list that is only partly understood is not
// passed off as the whole list. Strings come out as UTF-8. The getters take an index below
// numScenarios(); others give empty values.

#include <cstdint>
#include <string>
#include <vector>

namespace ymrv {

class ScenarioMetadata
{
public:
    bool read(const std::string& utf8);
    // Why the last read failed; empty after a successful one.
    const std::string& error() const { return m_error; }

    int numScenarios() const { return static_cast<int>(m_items.size()); }
    std::string getScenarioAccountId(int index) const;
    int getScenarioGroupId(int index) const;
    std::string getScenarioName(int index) const;
    std::string getScenarioDescription(int index) const;
    std::string getScenarioModificationAuthor(int index) const;
    std::string getScenarioModificationDate(int index) const;
    bool getPublicStatus(int index) const;
    int getScenarioSize(int index) const;

private:
    struct Item
    {
        std::string accountId;
        int groupId = 0;
        std::string name;
        std::string description;
        std::string author;
        std::string date;
        bool isPublic = false;
        int size = 0;
    };
    const Item* at(int index) const;

    std::vector<Item> m_items;
    std::string m_error;
};

} // namespace ymrv
