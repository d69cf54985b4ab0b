// The image files of a textures folder, read for the remap engine's texture
// edits through the PNG module (which reads them with QtGui), loaded on the
// first read so that a command without textures never loads it.
#pragma once

#include "remap/texture_edits.h"

namespace cli {

// Reads through the module in the program's module folder; a module that
// is missing or cannot be loaded fails each read with cairn::FileError
// naming it. May be called from several threads.
ImageFileReader module_image_reader();

}  // namespace cli
