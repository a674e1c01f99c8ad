// A bounded reader over the bytes of a 7z header: every read past the end
// fails and leaves the cursor failed, so callers check once at the end of a
// step instead of after every number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SevenZipCursor {
public:
    SevenZipCursor(const char* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    std::size_t left() const { return ok_ ? size_ - at_ : 0; }
    const char* here() const { return data_ + at_; }

    unsigned Byte();
    // 7z's number: the leading one bits of the first byte count the extra
    // little-endian bytes; the first byte's remaining bits are the top.
    std::uint64_t Number();
    // A number that may not exceed limit (the cursor fails otherwise).
    std::uint64_t Count(std::uint64_t limit);
    bool Skip(std::uint64_t count);
    std::vector<bool> Bits(std::uint64_t count);
    // An "all defined" byte, then a bit field when not all are.
    std::vector<bool> Defined(std::uint64_t count);
    std::string Bytes(std::uint64_t count);

private:
    bool Take(std::size_t count);

    const char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};
