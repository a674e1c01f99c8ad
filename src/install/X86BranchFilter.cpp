#include "install/X86BranchFilter.h"

#include <algorithm>

namespace {

// The length of a run of bytes other than E8 and E9 after which any two
// filters are in the same state (see the header).
constexpr std::uint64_t kSyncRun = 6;

bool IsOpcode(std::uint8_t byte) { return byte == 0xE8 || byte == 0xE9; }

// The top byte of an address near the program: 00 or FF.
bool IsNearTop(std::uint8_t byte) { return byte == 0x00 || byte == 0xFF; }

}  // namespace

void X86BranchFilter::Begin(std::uint64_t start) {
    mask_ = 0;
    lastOpcode_ = start - 5;  // wraps below 0: only the distance to it counts
    scanned_ = start;
    run_ = 0;
    exactFrom_ = start == 0 ? 0 : kNotYet;
}

std::size_t X86BranchFilter::Decode(std::uint8_t* data, std::size_t size, std::uint64_t at, bool last) {
    // The new input is searched for the first run before it is converted.
    for (std::uint64_t offset = std::max(at, scanned_); exactFrom_ == kNotYet && offset < at + size; ++offset) {
        run_ = IsOpcode(data[offset - at]) ? 0 : run_ + 1;
        if (run_ == kSyncRun) {
            exactFrom_ = offset + 1;
        }
    }
    scanned_ = std::max(scanned_, at + size);

    static constexpr bool kAllowed[8] = {true, true, true, false, true, false, false, false};
    static constexpr std::uint32_t kTopByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    std::size_t i = 0;
    while (size >= 5 && i <= size - 5) {
        if (!IsOpcode(data[i])) {
            ++i;
            continue;
        }
        const std::uint64_t here = at + i;
        const std::uint64_t distance = here - lastOpcode_;
        lastOpcode_ = here;
        if (distance > 5) {
            mask_ = 0;
        } else {
            for (std::uint64_t k = 0; k < distance; ++k) {
                mask_ = (mask_ & 0x77) << 1;
            }
        }
        std::uint8_t top = data[i + 4];
        if (IsNearTop(top) && kAllowed[(mask_ >> 1) & 7] && (mask_ >> 1) < 0x10) {
            std::uint32_t source = static_cast<std::uint32_t>(top) << 24 | static_cast<std::uint32_t>(data[i + 3]) << 16 |
                                   static_cast<std::uint32_t>(data[i + 2]) << 8 | data[i + 1];
            std::uint32_t target = 0;
            for (;;) {
                target = source - static_cast<std::uint32_t>(here + 5);
                if (mask_ == 0) break;
                const std::uint32_t index = kTopByte[mask_ >> 1];
                top = static_cast<std::uint8_t>(target >> (24 - index * 8));
                if (!IsNearTop(top)) break;
                source = target ^ ((std::uint32_t{1} << (32 - index * 8)) - 1);
            }
            data[i + 4] = static_cast<std::uint8_t>(~(((target >> 24) & 1) - 1));
            data[i + 3] = static_cast<std::uint8_t>(target >> 16);
            data[i + 2] = static_cast<std::uint8_t>(target >> 8);
            data[i + 1] = static_cast<std::uint8_t>(target);
            i += 5;
            mask_ = 0;
        } else {
            ++i;
            mask_ |= 1;
            if (IsNearTop(top)) mask_ |= 0x10;
        }
    }
    return last ? size : i;
}
