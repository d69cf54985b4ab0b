// The serialized-file format numbers at which the layout of an asset file and
// of its type metadata changes. Each rule is one predicate, so that a new
// format touches only the rules it changes.
#pragma once

#include <cstdint>

namespace cairn::formats {

// The newest format whose layout is known; later ones are refused rather
// than misread.
constexpr std::uint32_t latest_format = 22;
constexpr bool is_supported(std::uint32_t format) { return format <= latest_format; }

// ---- Header ----

// The big-endian endianness word after the first four header words.
constexpr bool has_endianness_word(std::uint32_t format) { return format >= 9; }
// A wider big-endian header after the endianness word: metadata size, 64-bit
// file size and data offset, and reserved bytes. Its values replace the
// 32-bit ones of the first four words.
constexpr bool has_wide_header(std::uint32_t format) { return format >= 22; }
// The metadata sits at the end of the file and begins with an endianness byte.
constexpr bool has_metadata_at_end(std::uint32_t format) { return format <= 8; }

// ---- Type metadata ----

constexpr bool has_generator_version(std::uint32_t format) { return format >= 7; }
constexpr bool has_target_platform(std::uint32_t format) { return format >= 8; }

// Type trees in the compact blob encoding rather than the old recursive one.
constexpr bool uses_blob_type_trees(std::uint32_t format) { return format == 10 || format >= 12; }
// A has-type-trees byte, and per type record a hash, with class IDs listed in
// record order.
constexpr bool has_type_records(std::uint32_t format) { return format >= 13; }
// Per type record a byte and a script index after the class ID.
constexpr bool has_script_index(std::uint32_t format) { return format >= 17; }
// Blob node records end in a 64-bit reference-type hash (32 bytes, not 24).
constexpr bool has_reference_type_hash(std::uint32_t format) { return format >= 19; }
// After each type record with a tree, the list of the types it depends on.
// Reference-type records carry their class, namespace and assembly names there.
constexpr bool has_type_dependencies(std::uint32_t format) { return format >= 21; }

// ---- Tables ----

// The flag word that switches object-table path IDs to 64 bits.
constexpr bool has_long_object_ids_flag(std::uint32_t format) { return format >= 7 && format <= 13; }
// Object IDs are 64-bit without the flag.
constexpr bool has_64bit_object_ids(std::uint32_t format) { return format >= 14; }
// Object and adds records start at a multiple of 4.
constexpr bool aligns_table_records(std::uint32_t format) { return format >= 14; }
constexpr bool has_adds_table(std::uint32_t format) { return format >= 11; }
constexpr bool has_reference_table(std::uint32_t format) { return format >= 6; }
// The table of reference types after the reference table.
constexpr bool has_reference_types(std::uint32_t format) { return format >= 20; }

// ---- Object records ----

// A type index into the metadata's class IDs instead of a type ID and class ID.
constexpr bool has_type_index(std::uint32_t format) { return format >= 17; }
// The object's data offset is 64-bit.
constexpr bool has_64bit_data_offsets(std::uint32_t format) { return format >= 22; }
constexpr bool has_destroyed_flag(std::uint32_t format) { return format <= 10; }
// Values read and not interpreted.
constexpr bool has_unused_int16(std::uint32_t format) { return format >= 11 && format <= 16; }
constexpr bool has_unused_byte(std::uint32_t format) { return format == 15 || format == 16; }

}  // namespace cairn::formats
