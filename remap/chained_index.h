// Positions of a list filed under keys, every position of a key chained to
// the next one of that key: one hash entry per key and one array over all
// positions, so that no key holds a list of its own. The rules and the
// inventory index tens of thousands of records this way; a list per key
// would be as many allocations to make and to free.
#pragma once

#include <QHash>

#include <cstddef>
#include <vector>

template <typename Key>
class ChainedIndex {
public:
    void reserve(int count) {
        m_ends.reserve(count);
        m_next.reserve(std::size_t(count));
    }

    // Files the next position, size(), under `key`, after the key's others.
    void append(const Key& key) {
        const int position = size();
        m_next.push_back(-1);
        const auto found = m_ends.find(key);
        if (found == m_ends.end()) {
            m_ends.insert(key, {position, position});
            return;
        }
        m_next[std::size_t(found->last)] = position;
        found->last = position;
    }

    // The first and the last position filed under `key`; -1 when none is.
    int first(const Key& key) const { return m_ends.value(key, {-1, -1}).first; }
    int last(const Key& key) const { return m_ends.value(key, {-1, -1}).last; }
    // The position filed under the same key after `position`; -1 after the
    // key's last.
    int next(int position) const { return m_next[std::size_t(position)]; }
    // How many positions are filed.
    int size() const { return int(m_next.size()); }

private:
    struct Ends {
        int first;
        int last;
    };

    QHash<Key, Ends> m_ends;
    std::vector<int> m_next;
};
