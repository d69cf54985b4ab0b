// The elements of a glTF model's accessors, every range checked against the
// buffer view and the buffer that hold it, so that a hostile file can make
// us read nothing outside its buffers nor allocate more than they hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/tinygltf.hpp"

namespace model {

// Hidden as the library's types it holds are.
#pragma GCC visibility push(hidden)

// The accessors of a loaded model. Each read names the accessor by its
// index and `what` it holds (as "POSITION of mesh 2's primitive 0"), and
// fails with cairn::FormatError saying what is wrong with it.
class GltfAccessors {
public:
    explicit GltfAccessors(const tinygltf::Model& model);

    // The accessor's element count, checked against its data.
    std::size_t count(int accessor, const std::string& what) const;

    // Its elements as floats, `components` each, into `out` (count ×
    // components floats): normalized integers scaled to [0, 1] or [-1, 1],
    // other integers as they are, sparse elements in place. The accessor's
    // type must have one of `allowed` components per element (its own
    // number when that is below `components`, the rest left as `out`
    // holds them).
    void floats(int accessor, const std::string& what, std::initializer_list<int> allowed, int components,
                std::span<float> out) const;

    // The elements of an accessor of scalar unsigned integers, as indices
    // into vertices are stored.
    std::vector<std::uint32_t> indices(int accessor, const std::string& what) const;

    // The four unsigned integers of each element of a VEC4 accessor, as
    // joint numbers are stored.
    std::vector<std::uint32_t> integers4(int accessor, const std::string& what) const;

private:
    struct Span;
    Span checked(int accessor, const std::string& what, std::initializer_list<int> allowed) const;
    template <class Value>
    void read(const Span& span, int components, std::span<Value> out) const;

    const tinygltf::Model& model_;
    std::size_t buffer_bytes_ = 0;
};

#pragma GCC visibility pop

}  // namespace model
