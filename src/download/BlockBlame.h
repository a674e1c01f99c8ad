// Who is to blame for a block that fails its digest. Every block remembers
// which mirror wrote which of its bytes. A failing copy written by one mirror
// alone counts against that mirror at once. A failing copy written by several
// mirrors keeps the digest of each mirror's bytes; once the block has
// verified (whoever wrote the good copy), a mirror whose bytes differ from
// the good ones over the same span is to blame, and one whose bytes match is
// not. A mirror is distrusted (it served wrong data) with two such blocks, or
// with one and no block of its own verified that was completed after it. A
// mirror that wrote a failing copy of a block alone is never asked for that
// block again.
// When a failing copy has the same digest as an earlier failing copy from
// other mirrors, the mirrors agree and it is the manifest's block digest that
// is in doubt: the block is disputed, nobody is blamed for it, and the whole
// file's digest decides once every other block has verified.
// A pure record, like the Dispatcher: no I/O, no lock, no clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "download/RangePlan.h"

// What a failing block changed.
struct BlameVerdict {
    bool disputed = false;                 // the mirrors agree: the whole digest is to decide
    std::vector<std::string> distrusted;   // mirrors found serving wrong data just now
    std::vector<std::string> trusted;      // mirrors cleared: their copy was one of the agreeing ones
};

// Digests (upper case) of byte runs of a block's copy on disk, by run.
using RunDigests = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

class BlockBlame {
public:
    void Reset(std::size_t blocks);

    // Bytes offset .. offset + length - 1 of the file were written by mirror.
    void Wrote(std::int64_t offset, std::int64_t length, const std::string& mirror);
    // The block's bytes are all on disk and wait for their digest.
    void Completed(std::size_t block);
    // The runs of the file whose digests the check of block must bring, read
    // from its copy on disk, once it knows whether the copy verified: then
    // each mirror's bytes of the earlier failing copies from several mirrors;
    // else each mirror's bytes of this copy when several wrote it. Mostly
    // empty: a block that never failed and verifies needs none.
    std::vector<ByteRun> RunsToDigest(std::size_t block, bool verified) const;
    // The block matched its digest: a good mark for each of its writers.
    // runs: the digests of RunsToDigest over this good copy; a mirror whose
    // bytes in an earlier failing copy differ from them is to blame.
    BlameVerdict Verified(std::size_t block, const RunDigests& runs = {});
    // The block's copy on disk, with digest (upper case), did not match.
    // runs: the digests of RunsToDigest over this copy.
    BlameVerdict Failed(std::size_t block, const std::string& digest, const RunDigests& runs = {});
    // The whole file did not match after all: the agreeing copies of a
    // disputed block were wrong, and their writers are blamed.
    BlameVerdict DisputeLost(std::size_t block);

    bool IsDisputed(std::size_t block) const;
    std::vector<std::size_t> Disputed() const;
    bool IsDistrusted(const std::string& mirror) const;
    // Mirrors that wrote a failing copy of block alone: never asked for it again.
    std::set<std::string> WrongWriters(std::size_t block) const;
    // The same for every block that has any.
    std::map<std::size_t, std::set<std::string>> AllWrongWriters() const;
    // Failing copies of block whose writers may still be right: the repairs
    // that count toward the limit.
    int CountedFailures(std::size_t block) const;

private:
    // Bytes first..last (inclusive, file offsets) written by one mirror, and
    // their digest once a check has read them.
    struct Span {
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::string mirror;
        std::string digest;
    };
    struct Copy {
        std::vector<Span> spans;
        std::set<std::string> writers;
        std::string digest;
        std::uint64_t completed = 0;
    };
    struct Block {
        std::vector<Span> spans;        // of the bytes on disk now
        std::uint64_t completed = 0;    // when the copy on disk was completed (a sequence number)
        std::vector<Copy> failed;
        bool disputed = false;
    };
    struct Mirror {
        std::vector<std::pair<std::size_t, std::uint64_t>> strikes;  // blocks and when they were completed
        std::uint64_t lastVerified = 0;  // the latest completion among its verified blocks (0: none)
        bool distrusted = false;
    };

    static std::set<std::string> Writers(const std::vector<Span>& spans);
    // Counts a failing copy of block against url; may distrust it.
    void Strike(std::size_t block, std::uint64_t completed, const std::string& url, BlameVerdict& verdict);

    std::vector<Block> blocks_;
    std::map<std::string, Mirror> mirrors_;
    std::uint64_t sequence_ = 0;
};
