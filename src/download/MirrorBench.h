// Which mirrors get no new work. A mirror whose transfer failed or stalled is
// benched; it comes back once it has served data steadily for the settle time
// (a mirror that sends a little after every new request and then stalls must
// not earn its way back with that little): data followed by a range falling
// silent starts the settle time again. A mirror benched a second time stays
// benched for the rest of the download. The record also remembers when a
// range of a mirror last fell silent, so that a second silence within the
// settle time benches it even while a range it has just begun looks fresh. A mirror that served wrong
// bytes is distrusted: benched for good, its running ranges handed to others,
// and never taken even as a last resort.
// A pure record: the caller supplies every tick and holds whatever lock guards it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class MirrorBench {
public:
    // A new download: nobody is benched. A mirror has served steadily when
    // its data has kept coming, without a gap of gapMs or longer, for settleMs.
    void Reset(std::uint32_t settleMs, std::uint32_t gapMs);
    // The mirror failed or stalled. Returns true when this benched it (it was not benched already).
    bool Bench(const std::string& url, std::uint32_t now);
    // The mirror served wrong bytes: out for good.
    void Distrust(const std::string& url);
    // Trust restored (its wrong-looking bytes turned out to match other mirrors').
    void Trust(const std::string& url);
    // The mirror delivered data at now. Returns true when that ended its bench.
    bool ServedData(const std::string& url, std::uint32_t now);
    // A range of the mirror fell silent (no data for the takeover's silence
    // time) before its end and lost its rest to another mirror.
    void FellSilent(const std::string& url, std::uint32_t now);
    // The mirrors with a range that fell silent less than the settle time ago.
    std::set<std::string> RecentlySilent(std::uint32_t now) const;

    bool IsBenched(const std::string& url) const;
    bool IsDistrusted(const std::string& url) const;
    // Every benched mirror (the distrusted ones included).
    std::set<std::string> Benched() const;
    std::set<std::string> Distrusted() const;

private:
    struct Record {
        int benches = 0;
        bool benched = false;
        bool distrusted = false;
        bool serving = false;  // data has come since the bench, without a long gap
        std::uint32_t servingSince = 0;
        std::uint32_t lastData = 0;
        bool fellSilent = false;
        std::uint32_t lastSilence = 0;
    };

    std::uint32_t settleMs_ = 0;
    std::uint32_t gapMs_ = 0;
    std::map<std::string, Record> records_;
};
