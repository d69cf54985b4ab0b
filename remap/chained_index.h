// Positions of a list filed under keys, every position of a key chained to
// the next one of that key: one hash entry per key and one array over all
// positions, so that no key holds a list of its own. The rules and the
// inventory index tens of thousands of records this way; the hash entries
// live in blocks of one arena, so that they are made and freed together
// rather than one allocation each.
#pragma once

#include <cstddef>
#include <vector>

#include "remap/arena_hash.h"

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
        const auto [ends, added] = m_ends.tryEmplace(key, {position, position});
        if (added) return;
        m_next[std::size_t(ends.last)] = position;
        ends.last = position;
    }

    // The first position filed under `key`; -1 when none is.
    int first(const Key& key) const { return m_ends.value(key, {-1, -1}).first; }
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

    ArenaMap<Key, Ends> m_ends;
    std::vector<int> m_next;
};
