// Hash containers whose entries live in blocks of one arena, so that the
// tens of thousands of entries a large load files are made and freed
// together rather than one allocation each.
#pragma once

#include <QHash>

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <unordered_set>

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
