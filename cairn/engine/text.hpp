// Text meshes, text assets and shaders.
#pragma once

#include <string>

#include "cairn/engine/component.hpp"

namespace cairn::engine {

enum class FontStyle : std::int32_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
CAIRN_ENUM_FUNCTIONS(FontStyle)

enum class TextAlignment : std::int32_t { Left = 0, Center = 1, Right = 2 };
CAIRN_ENUM_FUNCTIONS(TextAlignment)

// The engine's own spelling of the last member is kept: LoweRight.
enum class TextAnchor : std::int32_t {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LoweRight = 8,
};
CAIRN_ENUM_FUNCTIONS(TextAnchor)

class TextMesh : public Component {
    CAIRN_WRAPPER(TextMesh, Component)
    CAIRN_ENUM_ACCESSOR(alignment, "m_Alignment", TextAlignment)
    CAIRN_ENUM_ACCESSOR(anchor, "m_Anchor", TextAnchor)
    CAIRN_ACCESSOR(character_size, "m_CharacterSize")
    CAIRN_ACCESSOR(color, "m_Color")
    CAIRN_ACCESSOR(font_size, "m_FontSize")
    CAIRN_ACCESSOR(font, "m_Font")
    CAIRN_ENUM_ACCESSOR(font_style, "m_FontStyle", FontStyle)
    CAIRN_ACCESSOR(line_spacing, "m_LineSpacing")
    CAIRN_ACCESSOR(offset_z, "m_OffsetZ")
    CAIRN_BOOL_ACCESSOR(rich_text, "m_RichText")
    CAIRN_ACCESSOR(tab_size, "m_TabSize")
    CAIRN_ACCESSOR(text, "m_Text")

    // Plain text form: the text shown.
    std::string str() const override;
};

class TextAsset : public Object {
    CAIRN_WRAPPER(TextAsset, Object)
    CAIRN_ACCESSOR(path, "m_PathName")
    CAIRN_ACCESSOR(script, "m_Script")
    // The script field as stored.
    const ObjectValue& bytes() const { return script(); }
    // The script as text: the decoder already delivers valid UTF-8 as text;
    // bytes that are no valid UTF-8 fail with FormatError.
    std::string text() const;
};

class Shader : public Object {
    CAIRN_WRAPPER(Shader, Object)
    CAIRN_ACCESSOR(dependencies, "m_Dependencies")
    CAIRN_ACCESSOR(script, "m_Script")
};

}  // namespace cairn::engine
