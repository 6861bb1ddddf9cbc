#pragma once

// What the bridges to real devices share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Bytes a bridge has taken from its driver before the program reads them.
// A driver without a queue-status call (libftdi), or one whose only sign
// of a hang-up is a read (a tty), answers "how many bytes are waiting" by
// reading ahead into this.
class ReadAhead {
public:
    void Append(const std::uint8_t* bytes, std::size_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }
    std::size_t Size() const { return bytes_.size(); }
    void Clear() { bytes_.clear(); }
    // Moves as many bytes as fit into `buffer`; returns how many.
    std::size_t TakeInto(std::span<std::uint8_t> buffer)
    {
        const std::size_t n = std::min(buffer.size(), bytes_.size());
        std::copy_n(bytes_.begin(), n, buffer.begin());
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(n));
        return n;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Copies a bridge's listing into the caller's area, never more entries
// than it has room for.
inline void CopyListing(const std::vector<std::string>& found, std::span<std::string> serials, int& listed)
{
    listed = int(std::min(found.size(), serials.size()));
    std::copy_n(found.begin(), listed, serials.begin());
}
