// Hash containers whose entries live in blocks of one arena, so that the
// tens of thousands of entries a large load files are made and freed
// together rather than one allocation each.
#pragma once

#include <QHash>

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>
#include <utility>

// The hash of a Qt value, for the standard library's containers.
struct QtKeyHash {
    template <typename Key>
    std::size_t operator()(const Key& key) const {
        return qHash(key);
    }
};

// The arena that such a container's entries are made in, held apart so that
// the container can be moved without moving the memory its entries are in.
using HashArena = std::unique_ptr<std::pmr::monotonic_buffer_resource>;

inline HashArena makeHashArena() { return std::make_unique<std::pmr::monotonic_buffer_resource>(); }

template <typename Key>
class ArenaSet {
public:
    explicit ArenaSet(qsizetype expected = 0) { m_keys.reserve(std::size_t(expected)); }
    ArenaSet(ArenaSet&&) = default;
    // Assigning would leave the entries in the arena they were made in.
    ArenaSet& operator=(ArenaSet&&) = delete;

    // Whether `key` was new.
    bool insert(const Key& key) { return m_keys.insert(key).second; }
    bool contains(const Key& key) const { return m_keys.contains(key); }

private:
    HashArena m_arena = makeHashArena();
    std::pmr::unordered_set<Key, QtKeyHash> m_keys{m_arena.get()};
};

template <typename Key, typename Value>
class ArenaMap {
public:
    explicit ArenaMap(qsizetype expected = 0) { m_entries.reserve(std::size_t(expected)); }
    ArenaMap(ArenaMap&&) = default;
    // Assigning would leave the entries in the arena they were made in.
    ArenaMap& operator=(ArenaMap&&) = delete;

    void reserve(qsizetype expected) { m_entries.reserve(std::size_t(expected)); }
    // The value under `key`, made from `value` when the key is new, and
    // whether it was.
    std::pair<Value&, bool> tryEmplace(const Key& key, const Value& value) {
        const auto [entry, added] = m_entries.try_emplace(key, value);
        return {entry->second, added};
    }
    // The value under `key`; `fallback` when there is none.
    Value value(const Key& key, const Value& fallback) const {
        const auto found = m_entries.find(key);
        return found == m_entries.end() ? fallback : found->second;
    }

private:
    HashArena m_arena = makeHashArena();
    std::pmr::unordered_map<Key, Value, QtKeyHash> m_entries{m_arena.get()};
};
