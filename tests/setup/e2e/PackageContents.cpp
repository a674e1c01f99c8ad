/*
 * Splits a setup package into its parts without running it. The whole file is read into memory,
 * and the 8-byte little-endian value at byte 32 locates a 4096-byte information block. Fields in
 * that block give the offset and size of the uninstaller and of the 7z archive. Every range is
 * checked against the file size before substr; each failure fills error and leaves ok false.
 * ReadArchive then unpacks the archive from memory with libarchive into the files map.
 */
#include "setup/e2e/PackageContents.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

constexpr std::size_t kInfoBlockSize = 4096;

// Assembles width bytes starting at `at`, lowest first: bytes 00 10 00 00 read with width 4 give
// 0x1000 = 4096. Every caller here reads within the bounds already checked.
std::uint64_t ReadLittleEndian(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// Only regular entries are kept; folders and links are skipped. Each file is read in 64 KiB
// chunks. A negative read, or a header status other than end of archive, fails the whole read with
// libarchive's message and leaves files partly filled.
bool ReadArchive(const std::string& archive, PackageContents& contents) {
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_7zip(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK) {
        contents.error = std::string("archive: ") + archive_error_string(reader.get());
        return false;
    }
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        std::string content;
        char buffer[65536];
        la_ssize_t got = 0;
        while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
        if (got < 0) {
            contents.error = std::string("archive data: ") + archive_error_string(reader.get());
            return false;
        }
        contents.files[archive_entry_pathname(entry)] = std::move(content);
    }
    if (status != ARCHIVE_EOF) {
        contents.error = std::string("archive header: ") + archive_error_string(reader.get());
        return false;
    }
    return true;
}

}  // namespace

PackageContents ReadPackageContents(const std::string& packagePath) {
    PackageContents contents;
    std::ifstream file(packagePath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Fewer than 40 bytes cannot hold the 8-byte offset at byte 32; a missing or unreadable file
    // reads as 0 bytes and also lands here.
    if (bytes.size() < 40) {
        contents.error = "cannot read " + packagePath;
        return contents;
    }
    const std::uint64_t infoOffset = ReadLittleEndian(bytes, 32, 8);
    // Subtracting instead of adding keeps a huge offset from wrapping around; for example, a
    // 10000-byte file accepts offsets up to 5904.
    if (infoOffset > bytes.size() || bytes.size() - infoOffset < kInfoBlockSize) {
        contents.error = "the information block lies outside the package";
        return contents;
    }
    contents.infoBlock = bytes.substr(infoOffset, kInfoBlockSize);
    const std::uint64_t uninstallerOffset = ReadLittleEndian(contents.infoBlock, 8, 8);
    // The uninstaller's size is a 4-byte field, the archive's an 8-byte one.
    const std::uint64_t uninstallerSize = ReadLittleEndian(contents.infoBlock, 16, 4);
    const std::uint64_t archiveOffset = ReadLittleEndian(contents.infoBlock, 24, 8);
    const std::uint64_t archiveSize = ReadLittleEndian(contents.infoBlock, 32, 8);
    if (uninstallerOffset > bytes.size() || bytes.size() - uninstallerOffset < uninstallerSize ||
        archiveOffset > bytes.size() || bytes.size() - archiveOffset < archiveSize) {
        contents.error = "a payload lies outside the package";
        return contents;
    }
    contents.uninstaller = bytes.substr(uninstallerOffset, uninstallerSize);
    contents.ok = ReadArchive(bytes.substr(archiveOffset, archiveSize), contents);
    return contents;
}
