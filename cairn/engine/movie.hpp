// Movie textures.
#pragma once

#include "cairn/engine/texture.hpp"

namespace cairn::engine {

// `loop` accepts a stored boolean or number. The other accessors return their values as stored,
// `color_space` included.
class MovieTexture : public Texture {
    CAIRN_WRAPPER(MovieTexture, Texture)
    CAIRN_ACCESSOR(audio_clip, "m_AudioClip")
    CAIRN_ACCESSOR(color_space, "m_ColorSpace")
    CAIRN_BOOL_ACCESSOR(loop, "m_Loop")
    CAIRN_ACCESSOR(movie_data, "m_MovieData")
};

}  // namespace cairn::engine
