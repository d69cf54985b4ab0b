/*
 * Makes blanks from the given file, else from the donor.
 */
#include "remap/blanks.h"

#include "remap/inventory.h"

BlankSource blanksOf(BlankOrigin origin) {
    if (origin.fileData) return blankFromFile(*origin.fileData, origin.fileWarnings);
    // The closure shares ownership of the donor.
    return [donor = std::move(origin.donor)](const MeshRecord& record) {
        return std::optional(Blank{.bytes = donor->blankMesh(record), .generated = true});
    };
}
