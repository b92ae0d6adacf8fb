#pragma once
// A set of indexes kept in a vector, in the order it was given. Assigning a vector keeps that
// order and drops every element equal to the one before it; the input is not sorted, so
// {2, 2, 5, 2} gives {2, 5, 2}.

#include <iterator>
#include <vector>

namespace kvo {

template <typename T> class StaticSet
{
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    StaticSet() = default;
    StaticSet& operator=(const std::vector<T>& values)
    {
        m_values.clear();
        for (const T& value : values) {
            if (m_values.empty() || !(m_values.back() == value)) {
                m_values.push_back(value);
            }
        }
        return *this;
    }

    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    const T& operator[](size_t index) const { return m_values[index]; }
    const_iterator begin() const { return m_values.begin(); }
    const_iterator end() const { return m_values.end(); }
    const std::vector<T>& values() const { return m_values; }

private:
    std::vector<T> m_values;
};

} // namespace kvo
