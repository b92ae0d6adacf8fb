/*
 * Holds the texts and lists a session hands out in standard containers, taking a null text as an
 * empty one.
 */
#pragma once
// The string and string-array objects a session gives out.

#include "FME/IFMESession.h"

#include <string>
#include <vector>

namespace fme {

class EngineString : public IFMEString
{
public:
    void set(const char* text) override { m_text = text ? text : ""; }
    // The pointer holds until the next set or the object's end.
    const char* data() const override { return m_text.c_str(); }
    ~EngineString() override = default;

private:
    std::string m_text;
};

class EngineStringArray : public IFMEStringArray
{
public:
    void append(const char* text) override { m_items.emplace_back(text ? text : ""); }
    size_t entries() const override { return m_items.size(); }
    const char* elementAt(size_t index) const override
    {
        // A later append may move the items and so end this pointer.
        return index < m_items.size() ? m_items[index].c_str() : nullptr;
    }
    ~EngineStringArray() override = default;

private:
    std::vector<std::string> m_items;
};

} // namespace fme
