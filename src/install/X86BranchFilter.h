// The decoding side of the x86 branch filter 7-Zip puts in front of LZMA2
// for programs (BCJ): the relative targets of CALL and JMP instructions
// (E8/E9 and four address bytes) were made absolute by the encoder and are
// made relative again here, in place, from the stream's positions.
//
// A decoder may also begin in the middle of a stream, at an LZMA2 reset
// point, where the filter's state (which of the last few bytes began an
// instruction, and whether the next ones are an address already converted)
// is not known. It then begins with a guess and reports from where on its
// output is proven to be the stream's own: from the end of the first run
// of six bytes that are neither E8 nor E9. Two filters that scan the same
// bytes reach such a run each within four bytes of its start (a converted
// address is four bytes long), step through it byte by byte, and leave it
// in the same state (no E8 or E9 within the last five bytes), whatever
// state each began in: from there on they convert the same bytes alike,
// and nothing before the run converts bytes past its fourth one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

class X86BranchFilter {
public:
    static constexpr std::uint64_t kNotYet = std::numeric_limits<std::uint64_t>::max();

    // Begins at a stream offset; at 0 the state is the stream's own.
    void Begin(std::uint64_t start);

    // data holds size bytes of the stream from offset at on, as the filter's
    // input: first the bytes the last call left unconverted, then new ones.
    // Converts them in place and returns how many are final; the rest (at
    // most four, the start of an instruction that may reach past the end)
    // must be handed in again, followed by the next bytes. With last, the
    // stream ends after them and all are final.
    std::size_t Decode(std::uint8_t* data, std::size_t size, std::uint64_t at, bool last);

    // The stream offset from which on the output is the stream's own, or
    // kNotYet while no such point was found.
    std::uint64_t exactFrom() const { return exactFrom_; }

private:
    std::uint32_t mask_ = 0;  // which of the last bytes began a CALL or JMP the filter did not convert
    std::uint64_t lastOpcode_ = 0;  // offset of the last E8 or E9 scanned
    std::uint64_t scanned_ = 0;  // the input before this offset was searched for a run
    std::uint64_t run_ = 0;  // bytes other than E8 and E9 just before scanned_
    std::uint64_t exactFrom_ = 0;
};
