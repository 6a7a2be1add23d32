// A map of at most `capacity` entries in which the first stored goes first,
// however often it was looked up, so that a lookup, done for every cell of
// every frame, changes nothing.
#pragma once

#include <QHash>
#include <QList>

#include <algorithm>
#include <deque>
#include <utility>

template <typename Key, typename Value>
class FifoCache {
public:
    explicit FifoCache(qsizetype capacity) : m_capacity(capacity) {}

    qsizetype capacity() const { return m_capacity; }
    // A smaller capacity lets the first keys go at once.
    void setCapacity(qsizetype capacity)
    {
        m_capacity = capacity;
        while (qsizetype(m_order.size()) > m_capacity) {
            m_values.remove(m_order.front());
            m_order.pop_front();
        }
    }
    qsizetype count() const { return m_values.size(); }
    bool contains(const Key &key) const { return m_values.contains(key); }

    // The value of `key`, or null; a lookup moves nothing. Valid until the
    // cache next changes.
    Value *find(const Key &key)
    {
        const auto it = m_values.find(key);
        return it == m_values.end() ? nullptr : &*it;
    }
    const Value *find(const Key &key) const
    {
        const auto it = m_values.constFind(key);
        return it == m_values.cend() ? nullptr : &*it;
    }

    // A replacement keeps the key's place in line; a new key joins the end,
    // after the first keys made room for it. Returns the stored value, valid
    // until the cache next changes.
    Value &insert(const Key &key, Value value)
    {
        const auto it = m_values.find(key);
        if (it != m_values.end()) {
            *it = std::move(value);
            return *it;
        }
        // Evicting before inserting: a removal may move the hash's entries.
        while (!m_order.empty() && qsizetype(m_order.size()) >= m_capacity) {
            m_values.remove(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(key);
        return *m_values.insert(key, std::move(value));
    }

    bool remove(const Key &key)
    {
        if (!m_values.remove(key))
            return false;
        m_order.erase(std::find(m_order.begin(), m_order.end(), key));
        return true;
    }

    void clear()
    {
        m_values.clear();
        m_order.clear();
    }

    // The keys in the order in which they leave the cache.
    QList<Key> order() const { return QList<Key>(m_order.begin(), m_order.end()); }

private:
    qsizetype m_capacity;
    QHash<Key, Value> m_values;
    std::deque<Key> m_order;
};
