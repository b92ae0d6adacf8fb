#pragma once
// Enumeration callbacks shared by the host's libraries, the core API and the plug-ins.
// IEnumerate<T> is pushed into: the callee calls it once per item and stops when it returns
// false. IEnumeration<T> is pulled from: next() yields items until it returns false.

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace kvo {

template <typename T> class IEnumerate
{
public:
    virtual ~IEnumerate() = default;
    // Takes one item; false asks the callee to stop.
    virtual bool operator()(T item) = 0;
};

template <typename T> class IEnumeration
{
public:
    virtual ~IEnumeration() = default;
    // Stores the next item into out; false at the end (out untouched).
    virtual bool next(T& out) = 0;
};

template <typename T> class IRestartableEnumeration : public IEnumeration<T>
{
public:
    // Back to the first item.
    virtual void restart() = 0;
    // True when the source has no item at all.
    virtual bool isEmpty() const = 0;
};

// A callable as an IEnumerate<T>: it takes each item and returns false to stop, or returns
// nothing and never stops. Made by enumerateWith<T>(callable), which holds the callable by
// value: what a lambda captures by reference must stay valid while the sink is in use.
template <typename T, typename F> class EnumerateWith : public IEnumerate<T>
{
public:
    explicit EnumerateWith(F f) : m_f(std::move(f)) {}
    bool operator()(T item) override
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, T>>) {
            m_f(std::forward<T>(item));
            return true;
        } else {
            return m_f(std::forward<T>(item));
        }
    }

private:
    F m_f;
};

// auto sink = kvo::enumerateWith<int64_t>([&](int64_t id) { ids.push_back(id); });
template <typename T, typename F> EnumerateWith<T, std::decay_t<F>> enumerateWith(F&& f)
{
    return EnumerateWith<T, std::decay_t<F>>(std::forward<F>(f));
}

// Pushes every item at the back of a container; never refuses.
template <typename Container, typename T = typename Container::value_type>
class EnumerateIntoPushBackContainer : public IEnumerate<T>
{
public:
    explicit EnumerateIntoPushBackContainer(Container& c) : m_c(c) {}
    bool operator()(T item) override
    {
        m_c.push_back(item);
        return true;
    }

private:
    Container& m_c;
};

// Inserts every item into an ordered set; never refuses.
template <typename T> class EnumerateIntoInsertContainer : public IEnumerate<T>
{
public:
    explicit EnumerateIntoInsertContainer(std::set<T>& c) : m_c(c) {}
    bool operator()(T item) override
    {
        m_c.insert(item);
        return true;
    }

private:
    std::set<T>& m_c;
};

// Copies wide C strings into a container of wide strings (a null text as the empty text).
template <typename Container> class EnumerateIntoStdWStringInsertContainer : public IEnumerate<const wchar_t*>
{
public:
    explicit EnumerateIntoStdWStringInsertContainer(Container& c) : m_c(c) {}
    bool operator()(const wchar_t* item) override
    {
        m_c.insert(m_c.end(), std::wstring(item ? item : L""));
        return true;
    }

private:
    Container& m_c;
};

// Counts the pushed items; never refuses.
template <typename T> class EnumerateCounterImpl : public IEnumerate<T>
{
public:
    bool operator()(T) override
    {
        ++m_count;
        return true;
    }
    int64_t count() const { return m_count; }

private:
    int64_t m_count = 0;
};

// Stores the message it is given (a null message as the empty text), replacing what the
// string held, and returns false so that the callee stops after one message.
class StoreIntoStdWString : public IEnumerate<const wchar_t*>
{
public:
    explicit StoreIntoStdWString(std::wstring& target) : m_target(target) {}
    bool operator()(const wchar_t* message) override
    {
        m_target = message ? message : L"";
        return false;
    }

private:
    std::wstring& m_target;
};

// Yields the items of a container in its order.
template <typename Container, typename T = typename Container::value_type>
class FeedFromContainer : public IRestartableEnumeration<T>
{
public:
    explicit FeedFromContainer(const Container& c) : m_c(c), m_it(std::begin(c)) {}
    // The feed keeps a reference: a temporary container would be gone before the first item.
    explicit FeedFromContainer(Container&&) = delete;
    bool next(T& out) override
    {
        if (m_it == std::end(m_c)) {
            return false;
        }
        out = *m_it++;
        return true;
    }
    void restart() override { m_it = std::begin(m_c); }
    bool isEmpty() const override { return std::begin(m_c) == std::end(m_c); }

private:
    const Container& m_c;
    typename Container::const_iterator m_it;
};

// Yields one item once.
template <typename T> class FeedFromObject : public IRestartableEnumeration<T>
{
public:
    explicit FeedFromObject(const T& item) : m_item(item) {}
    bool next(T& out) override
    {
        if (m_done) {
            return false;
        }
        out = m_item;
        m_done = true;
        return true;
    }
    void restart() override { m_done = false; }
    bool isEmpty() const override { return false; }

private:
    T m_item;
    bool m_done = false;
};

} // namespace kvo
