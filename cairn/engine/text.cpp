/*
 * Defines the name tables of the font and text enumerations, and gives text meshes and text assets
 * their plain string form.
 */
#include "cairn/engine/text.hpp"

#include "cairn/errors.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn::engine {

CAIRN_ENUM_DEFINE(FontStyle, {0, "Normal"}, {1, "Bold"}, {2, "Italic"}, {3, "BoldAndItalic"})
CAIRN_ENUM_DEFINE(TextAlignment, {0, "Left"}, {1, "Center"}, {2, "Right"})
CAIRN_ENUM_DEFINE(TextAnchor, {0, "UpperLeft"}, {1, "UpperCenter"}, {2, "UpperRight"}, {3, "MiddleLeft"},
                  {4, "MiddleCenter"}, {5, "MiddleRight"}, {6, "LowerLeft"}, {7, "LowerCenter"}, {8, "LoweRight"})

std::string TextMesh::str() const { return cairn::str(text()); }

std::string TextAsset::text() const {
    const auto& stored = script();
    if (stored.kind() == ValueKind::Text) return stored.as_text();
    // Any kind but text is read as bytes. The check precedes the copy, so broken UTF-8 never
    // leaves this branch as a string.
    const auto& bytes = stored.as_bytes();
    if (!is_valid_utf8(bytes)) throw FormatError(repr() + " holds a script that is not valid UTF-8");
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace cairn::engine
