// The x86 branch filter's decoder against liblzma's encoder: from a
// stream's start it restores the program whatever the buffers; begun at a
// guess in the middle, it claims exactness only where its output is the
// stream's own. A part of a block decoded from a reset point under the
// filter hands out the program's bytes even where the guess would be wrong.
#include "install/X86BranchFilter.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "install/ArchiveSource.h"
#include "install/Lzma2Piece.h"
#include "install/Lzma2Resets.h"
#include "install/SevenZipLayout.h"
#include "support/TempDir.h"

namespace {

lzma_options_lzma FastLzma2() {
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 0);
    options.dict_size = 1u << 18;
    return options;
}

// Runs a raw liblzma coder over input with the given chain; at most
// outSize bytes come out.
std::string RawCode(const std::string& input, const std::vector<lzma_filter>& chain, bool encode,
                    std::size_t outSize) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if ((encode ? lzma_raw_encoder(&stream, chain.data()) : lzma_raw_decoder(&stream, chain.data())) != LZMA_OK) {
        return "no coder";
    }
    std::string out(outSize, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
    stream.avail_in = input.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = out.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK) ret = lzma_code(&stream, encode ? LZMA_FINISH : LZMA_RUN);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return ret == LZMA_STREAM_END || (!encode && ret == LZMA_BUF_ERROR) ? out : "coding failed";
}

// The bytes liblzma's x86 filter makes of a program: what the LZMA2 coder
// under it is given, and what the decoder under test must undo.
std::string X86Filtered(const std::string& program) {
    lzma_options_lzma options = FastLzma2();
    const std::string packed =
        RawCode(program, {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}, true,
                program.size() * 2 + 65536);
    return RawCode(packed, {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}, false, program.size());
}

// The program liblzma's x86 decoder makes of filtered bytes: any bytes are
// a stream the filter's decoder takes.
std::string LiblzmaUnfiltered(const std::string& filtered) {
    lzma_options_lzma options = FastLzma2();
    const std::string packed = RawCode(filtered, {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}, true,
                                       filtered.size() * 2 + 65536);
    return RawCode(packed, {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}},
                   false, filtered.size());
}

// Feeds filtered[start, end) to the filter begun at start in pieces of
// chunk bytes, handing back what it holds, as a decoder's buffer would.
std::string Unfilter(X86BranchFilter& filter, const std::string& filtered, std::size_t start, std::size_t end,
                     std::size_t chunk) {
    filter.Begin(start);
    std::string out;
    std::string pending;
    // A few bytes more, so that the filter gives out all up to end.
    const std::size_t feedEnd = std::min(filtered.size(), end + 5);
    for (std::size_t next = start; next < feedEnd;) {
        const std::size_t take = std::min(chunk, feedEnd - next);
        pending += filtered.substr(next, take);
        next += take;
        const bool last = next == filtered.size();
        const std::size_t done = filter.Decode(reinterpret_cast<std::uint8_t*>(pending.data()), pending.size(),
                                               next - pending.size(), last);
        out += pending.substr(0, done);
        pending.erase(0, done);
    }
    out.resize(std::min(out.size(), end - start));
    return out;
}

// Machine code as a compiler leaves it: the first MiB of a real program.
std::string Program() { return TempDir::ReadFile("/usr/bin/7zz").substr(0, 1u << 20); }

// Bytes made only of E8, E9, 00 and FF: as the filter's input, calls and
// jumps everywhere, and no stretch in which two filters must agree.
std::string Dense(std::size_t size, unsigned seed) {
    static const char bytes[] = {'\xE8', '\xE9', '\x00', '\xFF'};
    std::mt19937 random(seed);
    std::string out(size, '\0');
    unsigned others = 0;  // 00 and FF in a row: never six
    for (char& byte : out) {
        byte = bytes[others == 5 ? random() % 2 : random() % 4];
        others = byte == '\x00' || byte == '\xFF' ? others + 1 : 0;
    }
    return out;
}

std::uint32_t Crc(const std::string& bytes) {
    return lzma_crc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
}

}  // namespace

TEST(X86BranchFilter, UndoesLiblzmasEncoderFromTheStartWhateverTheBuffers) {
    const struct {
        const char* name;
        std::string program;
    } inputs[] = {{"a program", Program()}, {"calls everywhere", Dense(300000, 1)}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string filtered = X86Filtered(input.program);
        ASSERT_EQ(filtered.size(), input.program.size());
        ASSERT_TRUE(filtered != input.program);  // the filter changed something to undo
        for (const std::size_t chunk : {std::size_t{5}, std::size_t{4093}, std::size_t{128} << 10, filtered.size()}) {
            SCOPED_TRACE(chunk);
            X86BranchFilter filter;
            EXPECT_TRUE(Unfilter(filter, filtered, 0, filtered.size(), chunk) == input.program);
            EXPECT_EQ(filter.exactFrom(), 0u);
        }
    }
}

TEST(X86BranchFilter, AGuessedStartIsTrustedOnlyWhereItIsTheStreamsOwn) {
    // Begun at many places of a program, the filter's output agrees with
    // the program from the point it claims on; before that point the guess
    // is sometimes wrong (inside an address converted from before the
    // start), which is why that point matters.
    const std::string program = Program();
    const std::string filtered = X86Filtered(program);
    int wrongGuesses = 0;
    int proven = 0;
    for (std::size_t start = 1000; start + 70000 < program.size(); start += 211) {
        X86BranchFilter filter;
        const std::string out = Unfilter(filter, filtered, start, start + 65536, 65536);
        if (out != program.substr(start, out.size())) ++wrongGuesses;
        if (filter.exactFrom() == X86BranchFilter::kNotYet) continue;
        ++proven;
        ASSERT_GT(filter.exactFrom(), start);
        const std::size_t skip = filter.exactFrom() - start;
        ASSERT_LE(skip, out.size());
        ASSERT_TRUE(out.substr(skip) == program.substr(filter.exactFrom(), out.size() - skip)) << start;
    }
    EXPECT_GT(wrongGuesses, 0);
    EXPECT_GT(proven, 4000);

    // Where calls leave no stretch to agree in, nothing is claimed.
    const std::string dense = Dense(200000, 2);
    X86BranchFilter filter;
    Unfilter(filter, dense, 777, dense.size(), 4096);
    EXPECT_EQ(filter.exactFrom(), X86BranchFilter::kNotYet);
}

TEST(Lzma2Piece, PartsUnderTheX86FilterHandOutTheProgramWhereAGuessWouldBeWrong) {
    // An LZMA2 stream under the x86 filter with a dictionary reset every
    // 256 KiB, made of independently coded pieces of the filtered bytes.
    // Just before three of the reset points a CALL's address runs across
    // the point: a filter begun there takes the address's last bytes for
    // plain ones, and gets them wrong. After two of them the program is
    // dense with calls, so no run proves the guess for thousands of bytes.
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    std::string filtered = X86Filtered(Program());
    const std::string call = std::string(18, 'a') + std::string("\xE8\x34\x12\x00\x00", 5);  // CALL at the point - 2
    const std::size_t densePoints[] = {2 * kPiece, 3 * kPiece};
    for (const std::size_t point : densePoints) {
        filtered.replace(point, 6000, Dense(6000, static_cast<unsigned>(point)));
    }
    const std::size_t across = kPiece;
    for (const std::size_t point : {across, densePoints[0], densePoints[1]}) {
        filtered.replace(point - 20, call.size(), call);
    }
    const std::string program = LiblzmaUnfiltered(filtered);
    ASSERT_EQ(program.size(), filtered.size());

    lzma_options_lzma options = FastLzma2();
    std::string packed;
    for (std::size_t at = 0; at < filtered.size(); at += kPiece) {
        std::string piece = RawCode(filtered.substr(at, kPiece),
                                    {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}, true,
                                    2 * kPiece);
        if (at + kPiece < filtered.size()) piece.pop_back();  // the end marker
        packed += piece;
    }
    SevenZipLayout::Block block;
    block.unpackSize = filtered.size();
    block.packSize = packed.size();
    block.lzma2X86 = true;
    lzma_filter lzma2{LZMA_FILTER_LZMA2, &options};
    ASSERT_EQ(lzma_properties_encode(&lzma2, &block.lzma2Property), LZMA_OK);
    const SevenZipStreams::ReadAt read = [&packed](std::uint64_t offset, std::size_t size, std::string& out) {
        if (offset > packed.size() || size > packed.size() - offset) return false;
        out = packed.substr(offset, size);
        return true;
    };
    std::vector<Lzma2ResetPoint> points;
    ASSERT_TRUE(FindLzma2ResetPoints(read, 0, packed.size(), filtered.size(), points));
    ASSERT_EQ(points.size(), filtered.size() / kPiece + 1 + (filtered.size() % kPiece != 0));
    ArchiveSource source;
    source.OpenMemory(packed.data(), packed.size(), 65536);

    const struct {
        const char* name;
        std::uint64_t offset;
        std::uint64_t size;
        bool guessWrong;  // a filter begun at the reset point before it gets its bytes wrong
    } entries[] = {
        {"first piece", 1000, 200000, false},
        {"at a reset point an address runs across", across, 70000, true},
        {"on an address across a reset point, among calls", 2 * kPiece + 2, 300000, true},
        {"at a reset point, among calls", 3 * kPiece, 5000, true},
        {"well after a reset point", 3 * kPiece + 100000, 150000, false},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const std::string expected = program.substr(entry.offset, entry.size);
        const std::uint64_t point = points[ResetPointBefore(points, entry.offset)].unpacked;
        X86BranchFilter guess;
        const std::string guessed = Unfilter(guess, filtered, point, entry.offset + entry.size, 65536);
        EXPECT_EQ(guessed.substr(entry.offset - point) != expected, entry.guessWrong);

        // With the entry's digest, and with a digest one bit off: the bytes
        // are the program's, and the sum over them is checked.
        for (const bool digestRight : {true, false}) {
            Lzma2Piece piece(source, block, points);  // a worker's own, as for a part
            SevenZipLayout::Entry selected;
            selected.offset = entry.offset;
            selected.size = entry.size;
            selected.digest = {true, Crc(expected) ^ (digestRight ? 0u : 1u)};
            piece.Select(selected);
            std::string out;
            std::string error;
            const void* data = nullptr;
            std::size_t size = 0;
            Lzma2Piece::Status status;
            while ((status = piece.Next(data, size, error)) == Lzma2Piece::Status::Data) {
                out.append(static_cast<const char*>(data), size);
            }
            EXPECT_TRUE(out == expected);
            if (digestRight) {
                EXPECT_EQ(status, Lzma2Piece::Status::End) << error;
            } else {
                EXPECT_EQ(status, Lzma2Piece::Status::Failed);
                EXPECT_EQ(error, "CRC error");
            }
        }
    }
}
