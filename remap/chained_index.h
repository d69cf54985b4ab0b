// Positions of a list filed under keys, every position of a key chained to
// the next one of that key: one hash entry per key and one array over all
// positions, so that no key holds a list of its own. The rules and the
// inventory index tens of thousands of records this way; the hash entries
// live in blocks of one arena, so that they are made and freed together
// rather than one allocation each.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "remap/arena_hash.h"

template <typename Key>
class ChainedIndex {
public:
    ChainedIndex() = default;
    ChainedIndex(ChainedIndex&&) = default;
    // Assigning would leave the entries in the arena they were made in.
    ChainedIndex& operator=(ChainedIndex&&) = delete;

    void reserve(int count) {
        m_ends.reserve(std::size_t(count));
        m_next.reserve(std::size_t(count));
    }

    // Files the next position, size(), under `key`, after the key's others.
    void append(const Key& key) {
        const int position = size();
        m_next.push_back(-1);
        const auto [found, added] = m_ends.try_emplace(key, Ends{position, position});
        if (added) return;
        m_next[std::size_t(found->second.last)] = position;
        found->second.last = position;
    }

    // The first position filed under `key`; -1 when none is.
    int first(const Key& key) const {
        const auto found = m_ends.find(key);
        return found == m_ends.end() ? -1 : found->second.first;
    }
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

    HashArena m_arena = makeHashArena();
    std::pmr::unordered_map<Key, Ends, QtKeyHash> m_ends{m_arena.get()};
    std::vector<int> m_next;
};
