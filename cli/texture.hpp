// texture BUNDLE [NAME…] [--png DIR] [--json]: a bundle's textures, listed
// and written out as PNG files for looking at or editing.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Lists every Texture2D of the bundle (or only those named) with its
// format, size, mip count, whether its image is streamed and its bytes;
// with --json as {"textures": [...]}. --png writes each texture's first
// level to DIR as a PNG file the right way up, named as `mesh` names its
// files. A texture that cannot be read or decoded is listed with its
// failure, a NAME that names no texture is reported, and either makes the
// status 1; an output that cannot be written makes it 4.
int texture(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
