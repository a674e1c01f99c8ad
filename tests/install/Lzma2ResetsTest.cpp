// The reset points of LZMA2 streams: found in 7-Zip's own streams, each a
// place a fresh decoder yields the stream's bytes from, and refused where
// the chunk headers are damaged.
#include "install/Lzma2Resets.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "install/SevenZipLayout.h"
#include "support/TempDir.h"

namespace {

SevenZipStreams::ReadAt ReaderOf(const std::string& bytes) {
    // The reader keeps a reference to bytes, so the string must outlive it. The offset is checked
    // before size() - offset is computed, so the subtraction cannot wrap. Reads past the end
    // return false.
    return [&bytes](std::uint64_t offset, std::size_t size, std::string& out) {
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        out = bytes.substr(offset, size);
        return true;
    };
}

// Decodes up to size bytes of a raw LZMA2 stream with the given property.
std::string DecodeFrom(const std::string& packed, std::uint8_t property, std::size_t size) {
    // A one-filter chain, ended by LZMA_VLI_UNKNOWN as liblzma requires.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, &property, 1) != LZMA_OK) return "no properties";
    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret started = lzma_raw_decoder(&stream, filters);
    // The options liblzma allocated for the property byte are freed right after the decoder is set
    // up, whether or not that worked.
    free(filters[0].options);
    if (started != LZMA_OK) return "no decoder";
    std::string out(size, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
    stream.avail_in = packed.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = size;
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK && stream.avail_out > 0 && stream.avail_in > 0) ret = lzma_code(&stream, LZMA_RUN);
    out.resize(size - stream.avail_out);
    lzma_end(&stream);
    // None of the failure strings can equal the expected text, so a decoding error shows up as a
    // mismatch in the test.
    return ret == LZMA_OK || ret == LZMA_STREAM_END ? out : "decoding failed";
}

// Chunk headers with filler payloads: only the headers are read.
std::string Coded(unsigned control, std::size_t unpacked, std::size_t packed) {
    // The first byte is control OR'ed with the bits of unpacked-1 above bit 15. Then come the low
    // 16 bits of unpacked-1 and packed-1, both big-endian. Coded(0xE0, 1000, 300) gives E0 03 E7
    // 01 2B, one property byte and 300 filler bytes: 306 bytes in all.
    std::string chunk{static_cast<char>(control | ((unpacked - 1) >> 16)), static_cast<char>((unpacked - 1) >> 8),
                      static_cast<char>(unpacked - 1), static_cast<char>((packed - 1) >> 8),
                      static_cast<char>(packed - 1)};
    // A property byte is added when bits 5 and 6 of control hold 2 or 3. So 0xE0 and 0xC0 get one,
    // and 0xA0 and 0x80 do not.
    if (((control >> 5) & 3) >= 2) chunk += '\x5D';
    return chunk + std::string(packed, 'p');
}
// The first byte is 1 when reset is true and 2 otherwise. Then come size-1 big-endian in two bytes
// and size filler bytes.
std::string Stored(bool reset, std::size_t size) {
    return std::string{reset ? '\x01' : '\x02', static_cast<char>((size - 1) >> 8), static_cast<char>(size - 1)} +
           std::string(size, 's');
}

}  // namespace

TEST(Lzma2Resets, SevenZipsFastStreamsCanBeDecodedFromEveryPoint) {
    TempDir dir;
    std::string text;
    // Adds varied numbered lines until the text reaches 5 << 20 bytes.
    for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) text += "line " + std::to_string(i * 7919 % 100003) + " of the text\n";
    dir.WriteFile("product/text.txt", text);
    const struct {
        const char* level;
        bool several;
    } cases[] = {{"-mx1", true}, {"-mx5", false}};
    for (const auto& level : cases) {
        SCOPED_TRACE(level.level);
        const std::string path = dir.Path(std::string("a") + level.level + ".7z");
        ASSERT_TRUE(Pack7zz(dir.Path("product"), path, {"text.txt"}, {level.level, "-mmt2", "-mf=off"}));
        const std::string bytes = TempDir::ReadFile(path);
        SevenZipLayout layout;
        ASSERT_TRUE(layout.Read(bytes.size(), ReaderOf(bytes)));
        ASSERT_EQ(layout.blocks().size(), 1u);
        const SevenZipLayout::Block& block = layout.blocks()[0];
        ASSERT_TRUE(block.lzma2Only);
        std::vector<Lzma2ResetPoint> points;
        // The points are searched in the block's packed range of the archive bytes, checked
        // against the block's unpacked size.
        ASSERT_TRUE(FindLzma2ResetPoints(ReaderOf(bytes), block.packOffset, block.packSize, block.unpackSize, points));
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front().unpacked, 0u);
        EXPECT_EQ(points.back().unpacked, text.size());
        EXPECT_EQ(points.back().packed, block.packSize);
        EXPECT_EQ(points.size() > 2, level.several);
        // Each pair of neighbouring points bounds the packed bytes a fresh decoder must turn into
        // the text at that unpacked offset. At most the first 100000 bytes of each span are
        // compared.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            EXPECT_LT(points[i].unpacked, points[i + 1].unpacked);
            const std::string packed = bytes.substr(block.packOffset + points[i].packed, points[i + 1].packed - points[i].packed);
            const std::size_t size = std::min<std::size_t>(100000, points[i + 1].unpacked - points[i].unpacked);
            EXPECT_EQ(DecodeFrom(packed, block.lzma2Property, size), text.substr(points[i].unpacked, size)) << i;
        }
    }
}

TEST(Lzma2Resets, HeadersDecideWhichPointsHold) {
    // Worked case: the first stream is 1000 + 500 + 700 = 2200 unpacked bytes. Its middle chunk is
    // not counted as a reset, so the points are 0, 1500 and the end, 2200. Every refused case must
    // leave points empty, and only the case named for it lacks the trailing '\0'.
    const struct {
        const char* name;
        std::string stream;
        std::size_t unpackSize;
        bool found;
        std::vector<std::uint64_t> points;  // unpacked offsets, the end included
    } cases[] = {
        {"coded chunks, two resets", Coded(0xE0, 1000, 300) + Coded(0xA0, 500, 100) + Coded(0xE0, 700, 200) + '\0',
         2200, true, {0, 1500, 2200}},
        {"stored reset, then properties", Stored(true, 300) + Coded(0xC0, 400, 100) + Stored(true, 50) +
         Coded(0xC0, 60, 30) + '\0', 810, true, {0, 700, 810}},
        {"stored reset the next coded chunk cannot start from", Coded(0xE0, 100, 50) + Stored(true, 300) +
         Coded(0x80, 400, 100) + '\0', 800, true, {0, 800}},
        {"stored chunks only", Stored(true, 300) + Stored(false, 300) + '\0', 600, true, {0, 600}},
        {"no end marker", Coded(0xE0, 1000, 300) + Coded(0xE0, 10, 5), 1010, true, {0, 1000, 1010}},
        {"first chunk resets nothing", Coded(0xA0, 1000, 300) + '\0', 1000, false, {}},
        {"first stored chunk without properties after it", Stored(true, 10) + Coded(0x80, 10, 5) + '\0', 20, false, {}},
        {"control byte no encoder writes", Coded(0xE0, 1000, 300) + '\x05' + '\0', 1000, false, {}},
        {"chunk runs past the stream", (Coded(0xE0, 1000, 300) + Coded(0xE0, 100, 80)).substr(0, 340), 1100, false, {}},
        {"another unpacked size than the header's", Coded(0xE0, 1000, 300) + '\0', 999, false, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Five leading bytes put the stream at offset 5, the offset passed below, so the search
        // must read relative to that start.
        const std::string bytes = "front" + test.stream;
        std::vector<Lzma2ResetPoint> points;
        EXPECT_EQ(FindLzma2ResetPoints(ReaderOf(bytes), 5, test.stream.size(), test.unpackSize, points), test.found);
        std::vector<std::uint64_t> offsets;
        for (const Lzma2ResetPoint& point : points) offsets.push_back(point.unpacked);
        EXPECT_EQ(offsets, test.points);
        if (test.found) {
            // The final point's packed offset is the stream's length, counted from the stream's
            // start and not from the file's.
            EXPECT_EQ(points.back().packed, test.stream.size());
        }
    }
}

TEST(Lzma2Resets, ThePointBeforeAnOffsetIsTheLastAtOrBeforeIt) {
    const std::vector<Lzma2ResetPoint> points{{0, 0, 0}, {300, 1000, 290}, {600, 2000, 580}, {800, 2500, 770}};
    // Offsets 999 and 1000 lie on either side of the second point's 1000, so they give indices 0
    // and 1. The offset 2500 still gives index 2, not the final point.
    const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1999, 1}, {2000, 2}, {2499, 2}, {2500, 2}};
    for (const auto& [offset, index] : cases) {
        EXPECT_EQ(ResetPointBefore(points, offset), index) << offset;
    }
}
