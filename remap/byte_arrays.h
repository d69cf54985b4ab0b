// The one conversion between the reader's bytes and Qt's byte arrays, both
// ways, so that no caller spells out the casts and sizes again.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <span>

// A byte array of its own holding a copy of `bytes`.
inline QByteArray byteArrayOf(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// A byte array that views `bytes` without copying them
// (QByteArray::fromRawData): the memory must outlive it and every copy of
// it.
inline QByteArray byteArrayViewOf(std::span<const std::uint8_t> bytes) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// The bytes of `array`, as the reader takes them; valid while `array` lives
// unchanged.
inline std::span<const std::uint8_t> bytesOf(const QByteArray& array) {
    return {reinterpret_cast<const std::uint8_t*>(array.constData()), std::size_t(array.size())};
}
