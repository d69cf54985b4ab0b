// Audio clips, audio sources and streamed audio data.
#pragma once

#include "cairn/engine/component.hpp"

namespace cairn {
// A forward declaration is enough, since StreamedResource only holds a pointer to an asset.
class Asset;
}

namespace cairn::engine {

// Declared for completeness; no accessor converts to it.
enum class AudioFormat : std::int32_t {
    // The numbers are written out because they have gaps, such as 2 to 10 and 14 to 17. Counting
    // on from the previous entry would give wrong values.
    UNKNOWN = 0,
    ACC = 1,
    AIFF = 2,
    IT = 10,
    MOD = 12,
    MPEG = 13,
    OGGVORBIS = 14,
    S3M = 17,
    WAV = 20,
    XM = 21,
    XMA = 22,
    VAG = 23,
    AUDIOQUEUE = 24,
};
CAIRN_ENUM_FUNCTIONS(AudioFormat)

enum class AudioRolloffMode : std::int32_t { Logarithmic = 0, Linear = 1, Custom = 2 };
// AudioSource's `rolloff_mode` converts through this: a stored 1 becomes Linear, and a stored 3
// fails with FormatError.
CAIRN_ENUM_FUNCTIONS(AudioRolloffMode)

class AudioClip : public Object {
    // Every accessor here returns the value as stored. `load_in_background` is therefore not made
    // a bool, and `compression_format` is not made an AudioFormat. The references point into the
    // record the wrapper holds, so they must not be kept longer than it.
    CAIRN_WRAPPER(AudioClip, Object)
    CAIRN_ACCESSOR(bits_per_sample, "m_BitsPerSample")
    CAIRN_ACCESSOR(channels, "m_Channels")
    CAIRN_ACCESSOR(compression_format, "m_CompressionFormat")
    CAIRN_ACCESSOR(frequency, "m_Frequency")
    CAIRN_ACCESSOR(is_tracker_format, "m_IsTrackerFormat")
    CAIRN_ACCESSOR(legacy3d, "m_Legacy3D")
    CAIRN_ACCESSOR(length, "m_Length")
    CAIRN_ACCESSOR(load_in_background, "m_LoadInBackground")
    CAIRN_ACCESSOR(load_type, "m_LoadType")
    CAIRN_ACCESSOR(preload_audio_data, "m_PreloadAudioData")
    CAIRN_ACCESSOR(subsound_index, "m_SubsoundIndex")
    CAIRN_ACCESSOR(resource, "m_Resource")
};

// The field names follow no single pattern ("Loop", "m_Pitch", "rolloffMode"), and the lookup
// needs the exact string, so they must not be made uniform. `enabled` comes from Behaviour.
class AudioSource : public Behaviour {
    CAIRN_WRAPPER(AudioSource, Behaviour)
    CAIRN_BOOL_ACCESSOR(bypass_effects, "BypassEffects")
    CAIRN_BOOL_ACCESSOR(bypass_listener_effects, "BypassListenerEffects")
    CAIRN_BOOL_ACCESSOR(bypass_reverb_zones, "BypassReverbZones")
    CAIRN_ACCESSOR(clip, "m_audioClip")
    CAIRN_ACCESSOR(doppler_level, "DopplerLevel")
    CAIRN_BOOL_ACCESSOR(loop, "Loop")
    CAIRN_ACCESSOR(max_distance, "MaxDistance")
    CAIRN_ACCESSOR(min_distance, "MinDistance")
    CAIRN_BOOL_ACCESSOR(mute, "Mute")
    CAIRN_ACCESSOR(output_audio_mixer_group, "OutputAudioMixerGroup")
    CAIRN_ACCESSOR(pan_stereo, "Pan2D")
    CAIRN_ACCESSOR(pitch, "m_Pitch")
    CAIRN_BOOL_ACCESSOR(play_on_awake, "m_PlayOnAwake")
    CAIRN_ACCESSOR(priority, "Priority")
    CAIRN_ENUM_ACCESSOR(rolloff_mode, "rolloffMode", AudioRolloffMode)
    CAIRN_ACCESSOR(volume, "m_Volume")
    CAIRN_ACCESSOR(rolloff_custom_curve, "rolloffCustomCurve")
    CAIRN_ACCESSOR(reverb_zone_mix_custom_curve, "reverbZoneMixCustomCurve")
    CAIRN_ACCESSOR(pan_level_custom_curve, "panLevelCustomCurve")
    CAIRN_ACCESSOR(spread_custom_curve, "spreadCustomCurve")
};

// `asset` is not part of the record and starts as null. The class neither sets nor frees it, so
// callers must test it, and the asset must outlive its use here.
class StreamedResource : public Object {
    CAIRN_WRAPPER(StreamedResource, Object)
    CAIRN_ACCESSOR(offset, "m_Offset")
    CAIRN_ACCESSOR(source, "m_Source")
    CAIRN_ACCESSOR(size, "m_Size")

    // The asset holding the streamed data, found by `source` while decoding;
    // nothing for an empty source.
    Asset* asset = nullptr;
};

}  // namespace cairn::engine
