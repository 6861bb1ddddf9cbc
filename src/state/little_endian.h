#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Records that cross the USB link or live in files are little-endian byte
// strings. They are decoded field by field, never by overlaying a struct, so
// the layout does not depend on the compiler's packing or the host's order.

template <typename T>
T ReadLittleEndian(const std::uint8_t* p)
{
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                 std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        u = U(u | (U(p[i]) << (8 * i)));
    return std::bit_cast<T>(u);
}

template <typename T>
void WriteLittleEndian(std::uint8_t* p, T value)
{
    static_assert(std::is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4));
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                 std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>>;
    const U u = std::bit_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        p[i] = std::uint8_t(u >> (8 * i));
}
