// The EMIP package reader, apply's input: a package read from the input in
// memory, made into the edits the bundle writer takes, and each edit's data
// checked by the tree of the donor mesh it replaces, as the writer checks it
// before it writes anything.
#include <QBuffer>

#include "cairn/environment.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/mech_demo.hpp"
#include "fuzz_common.hpp"
#include "remap/bundle_export.h"
#include "remap/byte_arrays.h"
#include "remap/emip_reader.h"

namespace {

// The demo's donor bundle, which the seed packages edit; loaded once.
cairn::Asset& donor_asset() {
    static const std::shared_ptr<cairn::AssetBundle> bundle = [] {
        const cairn::Bytes bytes = fixtures::demo_donor_bundle().bytes();
        return cairn::load(fuzz::stream_of(bytes.data(), bytes.size()));
    }();
    return *bundle->assets.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes = byteArrayViewOf({data, size});
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    fuzz::tolerate_failures([&] {
        const EditList edits = readEmipPackage(input, QStringLiteral("fuzz input")).editList();
        for (const cairn::Replacement& replacement : bundleReplacements(edits)) {
            const cairn::ObjectInfo* object = donor_asset().objects().find(replacement.path_id);
            if (object) fuzz::tolerate_failures([&] { cairn::check_decodes_whole(*object, replacement.data); });
        }
    });
    return 0;
}
