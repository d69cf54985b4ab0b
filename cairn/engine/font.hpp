// Fonts.
#pragma once

#include "cairn/engine/object.hpp"

namespace cairn::engine {

// The float accessors turn a stored integer into a double, 16 into 16.0, and throw FormatError for
// a text. The padding and spacing of characters are returned as stored.
class Font : public Object {
    CAIRN_WRAPPER(Font, Object)
    CAIRN_ACCESSOR(data, "m_FontData")
    CAIRN_FLOAT_ACCESSOR(ascent, "m_Ascent")
    CAIRN_ACCESSOR(character_padding, "m_CharacterPadding")
    CAIRN_ACCESSOR(character_spacing, "m_CharacterSpacing")
    CAIRN_FLOAT_ACCESSOR(font_size, "m_FontSize")
    CAIRN_FLOAT_ACCESSOR(kerning, "m_Kerning")
    CAIRN_FLOAT_ACCESSOR(line_spacing, "m_LineSpacing")
    CAIRN_FLOAT_ACCESSOR(pixel_scale, "m_PixelScale")
};

}  // namespace cairn::engine
