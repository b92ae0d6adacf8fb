/*
 * Parses the service's reply into plain records and answers queries on them by index. read() drops
 * the previous result, builds the new records in a local vector and moves them into the member
 * once the whole array has been accepted. The getters go through at(), which turns an index out of
 * range into null, and they turn that into an empty string, 0 or false.
 */
#include "YMR_ViewerCore/ScenarioMetadata.h"

#include "YMR_Core/Dom.h"
#include "YMR_Core/DomReaderJson.h"

#include <QString>

#include <limits>

namespace ymrv {

namespace {

std::string utf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toUtf8().toStdString();
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would typically
// give a negative number.
int clampedInt(const kvo::Dom& value)
{
    const int64_t v = value.asInt(0);
    if (v > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    return v < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min() : static_cast<int>(v);
}

} // namespace

bool ScenarioMetadata::read(const std::string& text)
{
    m_items.clear();
    m_error.clear();
    kvo::Dom list;
    std::wstring why;
    if (!kvo::DomReaderJson::FromString(text, list, &why)) {
        m_error = "The scenario list is no JSON: " + utf8(why);
        return false;
    }
    if (!list.isArray()) {
        m_error = "The scenario list is no array.";
        return false;
    }
    std::vector<Item> items;
    for (size_t i = 0; i < list.size(); ++i) {
        const kvo::Dom& element = list[i];
        const kvo::Dom& scenario = element.has(L"Scenario") ? element[L"Scenario"] : element;
        // Only the name is required here; the fields below are read without a check of their own.
        if (!scenario.isObject() || !scenario[L"Name"].isString()) {
            // The index counts from 0, so a fault in the third element is reported as entry 2.
            m_error = "Entry " + std::to_string(i) + " of the scenario list is no scenario with a name.";
            return false;
        }
        Item item;
        item.accountId = utf8(scenario[L"AccountId"].asString());
        item.groupId = clampedInt(scenario[L"GroupId"]);
        item.name = utf8(scenario[L"Name"].asString());
        item.description = utf8(scenario[L"Description"].asString());
        item.author = utf8(scenario[L"ModificationAuthor"].asString());
        // The scenario's own date wins when both are present; the one under "Revision" is read
        // only when the first key is missing.
        const kvo::Dom& date = scenario.has(L"ModificationDate") ? scenario[L"ModificationDate"]
                                                                 : scenario[L"Revision"][L"ModificationDate"];
        item.date = utf8(date.asString());
        item.isPublic = scenario[L"Public"].asBool(false);
        item.size = clampedInt(scenario[L"Size"]);
        items.push_back(std::move(item));
    }
    m_items = std::move(items);
    return true;
}

const ScenarioMetadata::Item* ScenarioMetadata::at(int index) const
{
    // The test for a negative index comes before the cast to size_t, which would make it a huge
    // number. The pointer leads into m_items, so the next read() invalidates it.
    return index >= 0 && index < numScenarios() ? &m_items[static_cast<size_t>(index)] : nullptr;
}

std::string ScenarioMetadata::getScenarioAccountId(int index) const
{
    // Returned by value, so the text outlives a later read().
    return at(index) ? at(index)->accountId : std::string();
}

int ScenarioMetadata::getScenarioGroupId(int index) const
{
    // A bad index and a stored 0 look the same here; compare with numScenarios() to tell them
    // apart.
    return at(index) ? at(index)->groupId : 0;
}

std::string ScenarioMetadata::getScenarioName(int index) const
{
    return at(index) ? at(index)->name : std::string();
}

std::string ScenarioMetadata::getScenarioDescription(int index) const
{
    return at(index) ? at(index)->description : std::string();
}

std::string ScenarioMetadata::getScenarioModificationAuthor(int index) const
{
    return at(index) ? at(index)->author : std::string();
}

std::string ScenarioMetadata::getScenarioModificationDate(int index) const
{
    return at(index) ? at(index)->date : std::string();
}

bool ScenarioMetadata::getPublicStatus(int index) const
{
    // A bad index counts as not public.
    return at(index) && at(index)->isPublic;
}

int ScenarioMetadata::getScenarioSize(int index) const
{
    // Sizes beyond the int range were already capped in read().
    return at(index) ? at(index)->size : 0;
}

} // namespace ymrv
