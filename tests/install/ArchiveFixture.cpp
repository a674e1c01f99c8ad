/*
 * Builds 7z archives and their content for the install tests, and checks what an extraction left
 * on disk. Write7z goes through libarchive with a chosen compression. Write7zInOrder puts together
 * an uncompressed archive byte by byte, so each item's data sits in list order. Pack7zz runs the
 * external 7zz program, and RenameIn7zHeader changes a stored name in place and recomputes both
 * CRCs. RandomBytes and TextBytes give seeded, repeatable content, SampleProductItems mixes every
 * kind of item, and CompareExtracted lists each way a folder differs from such a list.
 */
#include "ArchiveFixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "install/Utf8LocaleScope.h"
#include "platform/ChildProcess.h"
#include "support/TempDir.h"

// Kind and mtime keep ArchiveItem's defaults, and CompareExtracted later expects that same time on
// the extracted file.
ArchiveItem FileItem(const std::string& name, const std::string& content, mode_t mode) {
    ArchiveItem item;
    item.name = name;
    item.content = content;
    item.mode = mode;
    return item;
}

ArchiveItem FolderItem(const std::string& name) {
    ArchiveItem item;
    item.kind = ArchiveItem::Kind::Folder;
    item.name = name;
    // Folders get an execute bit so that an extraction can enter them and create what they hold.
    item.mode = 0755;
    return item;
}

ArchiveItem LinkItem(const std::string& name, const std::string& target) {
    ArchiveItem item;
    item.kind = ArchiveItem::Kind::Symlink;
    item.name = name;
    item.content = target;
    item.mode = 0777;
    return item;
}

bool Write7z(const std::string& path, const std::vector<ArchiveItem>& items, const std::string& compression) {
    Utf8LocaleScope utf8;  // names are UTF-8
    archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    bool ok = archive_write_set_format_option(writer, "7zip", "compression", compression.c_str()) == ARCHIVE_OK &&
              archive_write_open_filename(writer, path.c_str()) == ARCHIVE_OK;
    for (const ArchiveItem& item : items) {
        // The first failed step stops the loop, so the items after it are never written.
        if (!ok) break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.c_str());
        archive_entry_set_mtime(entry, item.mtime, 0);
        archive_entry_set_perm(entry, item.mode);
        switch (item.kind) {
        case ArchiveItem::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The size goes into the header before the data, so the data write below can be
            // checked against it.
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
            break;
        case ArchiveItem::Kind::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case ArchiveItem::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink_utf8(entry, item.content.c_str());
            break;
        }
        ok = archive_write_header(writer, entry) == ARCHIVE_OK;
        if (ok && item.kind == ArchiveItem::Kind::File && !item.content.empty()) {
            ok = archive_write_data(writer, item.content.data(), item.content.size()) ==
                 static_cast<la_ssize_t>(item.content.size());
        }
        archive_entry_free(entry);
    }
    // Close runs even after an earlier failure, because it is evaluated before the && with ok; the
    // writer is freed either way.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

namespace {

// Bitwise reflected CRC-32 with polynomial 0xEDB88320. Subtracting the low bit from 0 gives a mask
// of all ones or all zeros, so the polynomial is XORed in only when the bit shifted out was 1. An
// empty string gives ~0xFFFFFFFF, which is 0.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// 7z's variable-length number: a first byte whose leading one bits count the
// extra little-endian bytes.
void PutNumber(std::string& out, std::uint64_t value) {
    // extra counts the bytes that follow the first one. For 300 the value reaches 128 but not
    // 16384, so extra is 1 and the mask is 0x80; the first byte is 0x80 | (300 >> 8) = 0x81,
    // followed by 0x2C. Any value below 128 is written as the single byte itself.
    int extra = 0;
    while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
    if (extra == 8) {
        out += '\xFF';
        PutLe(out, value, 8);
        return;
    }
    const auto mask = static_cast<unsigned>(0xFF00u >> extra) & 0xFFu;
    out += static_cast<char>(mask | static_cast<unsigned>(value >> (8 * extra)));
    PutLe(out, value, extra);
}

void PutBits(std::string& out, const std::vector<bool>& bits) {
    for (std::size_t i = 0; i < bits.size(); i += 8) {
        unsigned byte = 0;
        // Bits are packed from the high bit down, and a last partial byte is padded with zeros:
        // {1,0,1} becomes 0xA0.
        for (std::size_t j = 0; j < 8 && i + j < bits.size(); ++j) byte |= bits[i + j] ? 0x80u >> j : 0u;
        out += static_cast<char>(byte);
    }
}

}  // namespace

// Every item with data is stored raw through a single Copy coder, its bytes concatenated in list
// order. Folders and empty files have no stream; a symlink's target is stored as its data.
bool Write7zInOrder(const std::string& path, const std::vector<ArchiveItem>& items) {
    std::string packed;
    std::vector<std::string> streams;
    std::vector<bool> emptyStream;
    std::vector<bool> emptyFile;
    for (const ArchiveItem& item : items) {
        const bool hasData = item.kind != ArchiveItem::Kind::Folder && !item.content.empty();
        emptyStream.push_back(!hasData);
        if (hasData) {
            streams.push_back(item.content);
            packed += item.content;
        } else {
            emptyFile.push_back(item.kind != ArchiveItem::Kind::Folder);
        }
    }
    std::string header{'\x01'};
    // When no item has data, the stream section is left out and the header goes straight to the
    // file list.
    if (!streams.empty()) {
        header += '\x04';
        header += "\x06";  // one pack stream at the start
        PutNumber(header, 0);
        PutNumber(header, 1);
        header += '\x09';
        PutNumber(header, packed.size());
        header += '\x00';
        header += "\x07\x0B";  // one folder, one Copy coder
        PutNumber(header, 1);
        header += std::string("\x00\x01\x01\x00", 4);
        header += '\x0C';
        // With a Copy coder the unpacked size of the folder equals the packed size.
        PutNumber(header, packed.size());
        header += '\x00';
        header += "\x08\x0D";
        PutNumber(header, streams.size());
        header += '\x09';
        // Only the first n-1 stream sizes are written, because the last one follows from the
        // folder's size.
        for (std::size_t i = 0; i + 1 < streams.size(); ++i) PutNumber(header, streams[i].size());
        header += "\x0A\x01";
        for (const std::string& stream : streams) PutLe(header, Crc32(stream), 4);
        header += std::string("\x00\x00", 2);
    }
    header += '\x05';
    PutNumber(header, items.size());
    std::string bits;
    // emptyStream holds one bit per item, while emptyFile holds one bit only for each item that
    // has no stream, set unless that item is a folder.
    PutBits(bits, emptyStream);
    header += '\x0E';
    PutNumber(header, bits.size());
    header += bits;
    bits.clear();
    PutBits(bits, emptyFile);
    header += '\x0F';
    PutNumber(header, bits.size());
    header += bits;
    std::string names{'\x00'};
    std::string attributes{std::string("\x01\x00", 2)};
    for (const ArchiveItem& item : items) {
        // Each byte of the name becomes its own two-byte little-endian unit, and a zero unit ends
        // the name.
        for (const char c : item.name) names += std::string{c, '\x00'};
        names += std::string(2, '\x00');
        mode_t type = S_IFREG;
        std::uint32_t windows = 0x20;
        if (item.kind == ArchiveItem::Kind::Folder) {
            type = S_IFDIR;
            windows = 0x10;
        } else if (item.kind == ArchiveItem::Kind::Symlink) {
            type = S_IFLNK;
        }
        // The Unix type and mode go into the high 16 bits, with 0x10 or 0x20 in the low bits. A
        // folder with 0755 gives (0x4000 | 0x1ED) << 16 | 0x8000 | 0x10 = 0x41ED8010.
        PutLe(attributes, windows | 0x8000u | (static_cast<std::uint32_t>(type | item.mode) << 16), 4);
    }
    header += '\x11';
    PutNumber(header, names.size());
    header += names;
    header += '\x15';
    PutNumber(header, attributes.size());
    header += attributes;
    header += std::string("\x00\x00", 2);

    std::string start;
    // The header comes right after the data, so its offset past the 32-byte start header is the
    // packed size.
    PutLe(start, packed.size(), 8);
    PutLe(start, header.size(), 8);
    PutLe(start, Crc32(header), 4);
    std::string archive("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    PutLe(archive, Crc32(start), 4);
    // Layout: the 8-byte signature and version, the CRC of the 20-byte start field, that field,
    // then the data, then the header.
    archive += start + packed + header;
    std::ofstream out(path, std::ios::binary);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    return static_cast<bool>(out.flush());
}

// An empty string stands for a failed write.
std::string Make7z(const std::vector<ArchiveItem>& items, const std::string& compression) {
    TempDir dir;
    const std::string path = dir.Path("made.7z");
    return Write7z(path, items, compression) ? TempDir::ReadFile(path) : std::string();
}

// Keeps the low byte of each mt19937 output, so the same seed and size always give the same bytes.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Because the seed is fixed, the text for a smaller size is always a prefix of the text for a
// larger one.
std::string TextBytes(std::size_t size) {
    static const char* words[] = {"serac ", "studio ", "render ", "frame ", "layer\n", "mirvak ", "colour ", "0.5 "};
    std::mt19937 random(7);
    std::string text;
    while (text.size() < size) text += words[random() % 8];
    text.resize(size);
    return text;
}

bool Pack7zz(const std::string& folder, const std::string& archivePath, const std::vector<std::string>& items,
             const std::vector<std::string>& switches) {
    const std::string program = platform::FindProgramInPath("7zz");
    if (program.empty()) {
        ADD_FAILURE() << "7zz is missing (Debian package 7zip)";
        return false;
    }
    std::vector<std::string> arguments{"a", "-bso0", "-bsp0"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    arguments.push_back(archivePath);
    arguments.insert(arguments.end(), items.begin(), items.end());
    // The command changes into the folder first, so the items are stored under names relative to
    // it; each argument is wrapped in single quotes.
    std::string command = "cd '" + folder + "' && '" + program + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return std::system(command.c_str()) == 0;
}

// Works only on an archive whose header is stored raw, because the name is looked up as plain
// two-byte units. Its first match is replaced by a new name of the same length, so the header size
// stays the same.
bool RenameIn7zHeader(std::string& archive, const std::string& asciiName, const std::u16string& newName) {
    const auto le = [&archive](std::size_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(archive[at + i]);
        return value;
    };
    if (archive.size() < 32 || newName.size() != asciiName.size()) return false;
    // The header offset at byte 12 is counted from the end of the 32-byte start header.
    const std::uint64_t headerAt = 32 + le(12, 8);
    const std::uint64_t headerSize = le(20, 8);
    // The check compares the size against the room left after the offset, so headerAt + headerSize
    // is never computed and cannot wrap.
    if (headerAt > archive.size() || headerSize > archive.size() - headerAt) return false;
    std::string header = archive.substr(headerAt, headerSize);
    std::string stored;
    for (const char c : asciiName) stored += std::string{c, '\0'};
    const std::size_t at = header.find(stored);
    if (at == std::string::npos) return false;
    std::string renamed;
    for (const char16_t unit : newName) PutLe(renamed, unit, 2);
    header.replace(at, renamed.size(), renamed);
    archive.replace(headerAt, headerSize, header);
    // Bytes 12 to 27 keep the header's offset and size; the new header CRC is added after them,
    // and those 20 bytes replace bytes 12 to 31.
    std::string start = archive.substr(12, 16);
    PutLe(start, Crc32(header), 4);
    archive.replace(12, 20, start);
    std::string crc;
    PutLe(crc, Crc32(start), 4);
    // The start header's own CRC at bytes 8 to 11 covers the 20 bytes just rewritten, so it has to
    // be computed last.
    archive.replace(8, 4, crc);
    return true;
}

// Mixes an executable file, binary and text data, an empty file and an empty folder, non-ASCII
// names and a relative symlink. The "doc" and "locale" folders come only from the paths of their
// files.
std::vector<ArchiveItem> SampleProductItems() {
    return {
        FolderItem("bin"),
        FileItem("bin/Mirvak Serac Studio.exe", "#!/bin/sh\necho studio\n" + RandomBytes(3000, 1), 0755),
        FileItem("bin/data.bin", RandomBytes(300 * 1024, 2)),
        FileItem("doc/readme.txt", TextBytes(512 * 1024)),
        FileItem("doc/empty.txt", ""),
        FolderItem("doc/empty folder"),
        FileItem("doc/Überblick – 概要.txt", "non-ASCII name\n"),
        FileItem("locale/日本語/strings.txt", TextBytes(5000)),
        LinkItem("bin/studio", "Mirvak Serac Studio.exe"),
    };
}

// Returns one line per item that differs, and an empty list when all of them match; for a file
// only the first difference is reported.
std::vector<std::string> CompareExtracted(const std::string& folder, const std::vector<ArchiveItem>& items) {
    std::vector<std::string> differences;
    for (const ArchiveItem& item : items) {
        const std::string path = folder + "/" + item.name;
        struct stat info {};
        // lstat does not follow a link, so a symlink is checked as a link and not as its target.
        if (lstat(path.c_str(), &info) != 0) {
            differences.push_back(item.name + ": missing");
            continue;
        }
        switch (item.kind) {
        case ArchiveItem::Kind::Folder:
            if (!S_ISDIR(info.st_mode)) differences.push_back(item.name + ": not a folder");
            break;
        case ArchiveItem::Kind::Symlink: {
            char target[PATH_MAX];
            // readlink adds no terminating null, so the string is built from the returned length.
            const ssize_t length = readlink(path.c_str(), target, sizeof target);
            if (!S_ISLNK(info.st_mode) || length < 0 || std::string(target, static_cast<std::size_t>(length)) != item.content)
                differences.push_back(item.name + ": wrong link");
            break;
        }
        case ArchiveItem::Kind::File:
            if (!S_ISREG(info.st_mode)) {
                differences.push_back(item.name + ": not a file");
            } else if (TempDir::ReadFile(path) != item.content) {
                differences.push_back(item.name + ": content differs");
            } else if (((info.st_mode & S_IXUSR) != 0) != ((item.mode & S_IXUSR) != 0)) {
                differences.push_back(item.name + ": execute bit differs");
            } else if (info.st_mtime != item.mtime) {
                differences.push_back(item.name + ": time differs");
            }
            break;
        }
    }
    return differences;
}
