// Who is to blame for a block that fails its digest. Every block remembers
// which mirrors wrote its bytes; a failing copy written by one mirror alone
// counts against that mirror (bytes from several mirrors do not say which one
// was wrong). A mirror is distrusted (it served wrong data) with two such
// blocks, or with one and no block of its own verified that was completed
// after it. A mirror that wrote a failing copy of a block alone is never
// asked for that block again.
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
#include <vector>

// What a failing block changed.
struct BlameVerdict {
    bool disputed = false;                 // the mirrors agree: the whole digest is to decide
    std::vector<std::string> distrusted;   // mirrors found serving wrong data just now
    std::vector<std::string> trusted;      // mirrors cleared: their copy was one of the agreeing ones
};

class BlockBlame {
public:
    void Reset(std::size_t blocks);

    // Bytes of block were written by mirror.
    void Wrote(std::size_t block, const std::string& mirror);
    // The block's bytes are all on disk and wait for their digest.
    void Completed(std::size_t block);
    // The block matched its digest: a good mark for each of its writers. A
    // failing copy of it from several mirrors of which one alone did not
    // write this good copy is blamed on that one.
    BlameVerdict Verified(std::size_t block);
    // The block's copy on disk, with digest (upper case), did not match.
    BlameVerdict Failed(std::size_t block, const std::string& digest);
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
    struct Copy {
        std::set<std::string> writers;
        std::string digest;
    };
    struct Block {
        std::set<std::string> writers;  // of the bytes on disk now
        std::uint64_t completed = 0;    // when the copy on disk was completed (a sequence number)
        std::vector<Copy> failed;
        bool disputed = false;
    };
    struct Mirror {
        std::vector<std::pair<std::size_t, std::uint64_t>> strikes;  // blocks and when they were completed
        std::uint64_t lastVerified = 0;  // the latest completion among its verified blocks (0: none)
        bool distrusted = false;
    };

    // Counts a failing copy against its sole writer; may distrust it.
    void Strike(std::size_t block, std::uint64_t completed, const std::set<std::string>& writers,
                BlameVerdict& verdict);

    std::vector<Block> blocks_;
    std::map<std::string, Mirror> mirrors_;
    std::uint64_t sequence_ = 0;
};
