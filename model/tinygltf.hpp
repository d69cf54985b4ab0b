// tinygltf as the glTF reader uses it: its own file and image access left
// out (the reader gives it callbacks of its own, and image files named by
// the model are never opened, since no image is decoded) and every symbol
// hidden, so
// that no other copy of the library in the process (libdraco, which assimp
// loads, exports an older tinygltf under the same names) binds to ours or
// ours to it.
#pragma once

#define TINYGLTF_NO_FS
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#pragma GCC visibility push(hidden)
#include <tiny_gltf.h>
#pragma GCC visibility pop
