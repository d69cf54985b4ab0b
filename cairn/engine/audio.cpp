/*
 * Pairs the numbers of the two audio enumerations with their names, for the functions declared in
 * audio.hpp.
 */
#include "cairn/engine/audio.hpp"

namespace cairn::engine {

// Numbers and names must agree with the enumeration in the header.
CAIRN_ENUM_DEFINE(AudioFormat, {0, "UNKNOWN"}, {1, "ACC"}, {2, "AIFF"}, {10, "IT"}, {12, "MOD"}, {13, "MPEG"},
                  {14, "OGGVORBIS"}, {17, "S3M"}, {20, "WAV"}, {21, "XM"}, {22, "XMA"}, {23, "VAG"}, {24, "AUDIOQUEUE"})
CAIRN_ENUM_DEFINE(AudioRolloffMode, {0, "Logarithmic"}, {1, "Linear"}, {2, "Custom"})

}  // namespace cairn::engine
