// Where the streamed bytes of replaced objects go in the bundle being
// written: into the resource node their m_StreamData names, with every other
// byte of the node kept where it was, so that the objects streaming from it
// that are not replaced keep their offsets.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "cairn/bundle_layout.hpp"
#include "cairn/bundle_writer.hpp"

namespace cairn {

struct StreamedPlacement {
    // The replacements, those with streamed bytes changed to point at where
    // the bytes land (their new data owned by `data`), the others as given.
    Replacements replacements;
    std::list<Bytes> data;
    // The resource nodes that change, by node index: their new contents as
    // pieces, in order.
    std::map<std::size_t, std::vector<Segment>> resource_nodes;
};

// Places the streamed bytes of `replacements` in a UnityFS bundle. Each goes where the object's
// own image lay in the donor when it fits there (the rest of that range then
// zero), else after the node's end at the next multiple of 16; the object's
// new data get m_StreamData's offset and size set accordingly, re-encoded by
// its tree. Replacements without streamed bytes, and those naming a file or
// object the bundle lacks (which the writer then refuses), stay as they are.
//
// NotFoundError when the m_StreamData path names no resource node of the
// bundle (by its name in the donor or its new name in `node_names`);
// FormatError when the new data hold no m_StreamData or do not decode by the
// object's tree, the node lies outside the bundle's data, or it would
// outgrow what m_StreamData's offset holds.
StreamedPlacement place_streamed_data(const AssetBundle& donor, const Replacements& replacements,
                                      const NodeNames& node_names);

}  // namespace cairn
