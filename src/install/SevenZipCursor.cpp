/*
 * Reads bytes, 7z numbers, bit fields and byte runs from a fixed buffer; every read goes through
 * Take, which on any overrun marks the cursor failed for good, after which reads give zeros or
 * empty or short results.
 */
#include "install/SevenZipCursor.h"

unsigned SevenZipCursor::Byte() {
    if (!Take(1)) return 0;
    return static_cast<unsigned char>(data_[at_ - 1]);
}

// Example: first byte 0x81 has one leading one bit, so one more byte B is read as the low byte,
// then the first byte's bits below the next mask (0x81 & 0x3F = 1) go above it, giving B | 0x100.
std::uint64_t SevenZipCursor::Number() {
    const unsigned first = Byte();
    unsigned mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        if ((first & mask) == 0) {
            const std::uint64_t high = first & (mask - 1);
            return value | (high << (8 * i));
        }
        value |= std::uint64_t{Byte()} << (8 * i);
        mask >>= 1;
    }
    return value;
}

std::uint64_t SevenZipCursor::Count(std::uint64_t limit) {
    const std::uint64_t value = Number();
    if (value > limit) ok_ = false;
    return ok_ ? value : 0;
}

bool SevenZipCursor::Skip(std::uint64_t count) {
    if (count > left()) {
        ok_ = false;
        return false;
    }
    at_ += static_cast<std::size_t>(count);
    return true;
}

std::vector<bool> SevenZipCursor::Bits(std::uint64_t count) {
    std::vector<bool> bits;
    unsigned byte = 0;
    for (std::uint64_t i = 0; i < count && ok_; ++i) {
        if (i % 8 == 0) byte = Byte();
        bits.push_back((byte & (0x80u >> (i % 8))) != 0);
    }
    return bits;
}

std::vector<bool> SevenZipCursor::Defined(std::uint64_t count) {
    if (Byte() != 0) return std::vector<bool>(static_cast<std::size_t>(count), true);
    return Bits(count);
}

std::string SevenZipCursor::Bytes(std::uint64_t count) {
    if (!Skip(count)) return std::string();
    return std::string(data_ + at_ - count, static_cast<std::size_t>(count));
}

// at_ never passes size_, so size_ - at_ cannot wrap.
bool SevenZipCursor::Take(std::size_t count) {
    if (!ok_ || count > size_ - at_) {
        ok_ = false;
        return false;
    }
    at_ += count;
    return true;
}
