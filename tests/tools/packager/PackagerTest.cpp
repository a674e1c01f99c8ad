/*
 * Checks the setup packager end to end by running its program on a small product folder and
 * reading back what it writes. The package front records where the info block sits, the archive
 * follows that block, and the uninstaller image closes the file. Unpacking the package must give
 * back the product tree, with file times, execute bits and link targets intact. The download
 * manifest must list a digest for the whole file and one for each block. Ready-made archives are
 * checked for methods and passwords the installer cannot handle, and bad command lines exit with
 * status 2 before anything is written.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "DownloadManifestWriter.h"
#include "SetupPackageWriter.h"
#include "install/PackageInfo.h"
#include "install/SetupPackageUnpacker.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Md5.h"

namespace {

// A fixed seed gives the same bytes on every run, so expected content can be rebuilt rather than
// kept.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Every entry below a folder: name to a description of type, mode bits for
// owner execute, time and content digest, or link target.
std::map<std::string, std::string> Describe(const std::string& folder) {
    // A map sorted by relative path, so two trees compare equal only if they hold the same names
    // with the same descriptions.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        struct stat info {};
        // lstat rather than stat, so a link is described by its own target and is not followed to
        // what it points at.
        lstat(entry.path().c_str(), &info);
        if (S_ISLNK(info.st_mode)) {
            entries[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
        } else if (S_ISDIR(info.st_mode)) {
            entries[name] = "folder";
        } else {
            const std::string content = TempDir::ReadFile(entry.path());
            // Only the owner execute bit tells a program from a plain file, so other mode bits may
            // differ between trees without failing the comparison.
            entries[name] = std::string((info.st_mode & S_IXUSR) ? "program " : "file ") +
                            std::to_string(info.st_mtime) + " " + Md5OfBuffer(content.data(), content.size(), HexCase::Lower);
        }
    }
    return entries;
}

std::vector<std::string> PackagerArguments(const TempDir& dir) {
    // Options come in name and value pairs, with the product folder pair first; tests overwrite
    // positions 0 and 1 to feed an archive instead. The second mirror URL carries a query with an
    // ampersand, so the manifest test can see it survive XML escaping.
    return {"--product-dir", dir.Path("product"), "--uninstaller", dir.Path("uninstall-image"),
            "--output", dir.Path("out/MirvakSeracStudio_x64.exe"), "--manifest", dir.Path("out/MirvakSeracStudio_x64.xml"),
            "--mirror-url", "http://127.0.0.2:18081/download/MirvakSeracStudio_x64.exe",
            "--mirror-url", "http://127.0.0.3:18082/download/MirvakSeracStudio_x64.exe?a=1&b=2",
            "--folder-name", "Serac Studio", "--product-name", "Mirvak Serac Studio", "--version", "1.0.1.2",
            "--display-name", "Serac Studio", "--release-date", "2021-06-01",
            "--web-link", "https://www.example.com/serac", "--publisher", "Mirvak", "--x64", "1",
            "--signature", "MIRVAKSS", "--compression-level", "1"};
}

class PackagerRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The product covers an executable, a link to it, an empty file, an empty folder and
        // non-ASCII names, so the unpack comparison exercises each kind of entry.
        dir.WriteFile("product/Mirvak Serac Studio.exe", "#!/bin/sh\n" + RandomBytes(20000, 1));
        chmod(dir.Path("product/Mirvak Serac Studio.exe").c_str(), 0755);
        dir.WriteFile("product/data/large.bin", RandomBytes(2500000, 2));  // more than two manifest blocks
        dir.WriteFile("product/data/empty.txt", "");
        dir.WriteFile("product/Überblick/日本語.txt", std::string(100000, 'x'));
        std::filesystem::create_directories(dir.Path("product/empty folder"));
        symlink("Mirvak Serac Studio.exe", dir.Path("product/studio").c_str());
        dir.WriteFile("uninstall-image", "#!/bin/sh\necho uninstall\n");
    }

    TempDir dir;
};

TEST_F(PackagerRun, PackageUnpacksToTheProductFolderAndCarriesItsBlock) {
    ASSERT_EQ(RunProgram(MSS_PACKAGER_BINARY, PackagerArguments(dir), {}), 0);
    const std::string package = dir.Path("out/MirvakSeracStudio_x64.exe");
    const std::string bytes = TempDir::ReadFile(package);

    std::uint64_t infoOffset = 0;
    // The front carries the info block's offset at byte 32, read here in host byte order.
    std::memcpy(&infoOffset, bytes.data() + 32, sizeof infoOffset);
    EXPECT_EQ(infoOffset, kPackageFrontSize);
    PackageInfo info = MakeFreshPackageInfo();
    ASSERT_EQ(ReadPackageInfo(package, info), S_OK);
    EXPECT_EQ(std::string(info.signature, 8), "MIRVAKSS");
    EXPECT_EQ(PackageInfoText(info.folderName), "Serac Studio");
    EXPECT_EQ(PackageInfoText(info.productName), "Mirvak Serac Studio");
    EXPECT_EQ(PackageInfoText(info.version), "1.0.1.2");
    EXPECT_EQ(PackageInfoText(info.displayName), "Serac Studio");
    EXPECT_EQ(PackageInfoText(info.releaseDate), "2021-06-01");
    EXPECT_EQ(PackageInfoText(info.webLink), "https://www.example.com/serac");
    EXPECT_EQ(PackageInfoText(info.publisher), "Mirvak");
    EXPECT_EQ(info.x64, 1);
    EXPECT_EQ(info.archiveOffset, kPackageFrontSize + kPackageInfoSize);
    // The uninstaller image sits last, so its offset plus its size must be the package length.
    EXPECT_EQ(info.uninstallerOffset + info.uninstallerSize, bytes.size());
    EXPECT_EQ(bytes.substr(info.uninstallerOffset), TempDir::ReadFile(dir.Path("uninstall-image")));
    std::string digest;
    // The stored digest is raw bytes; writing each as two lowercase hex digits gives text
    // comparable with Md5OfBuffer's lowercase form.
    for (const std::uint8_t byte : info.uninstallerDigest) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        digest += hex;
    }
    // 25 is the byte length of the uninstaller script written in SetUp.
    EXPECT_EQ(digest, Md5OfBuffer("#!/bin/sh\necho uninstall\n", 25, HexCase::Lower));

    // Points temporary files made during unpacking into the test folder for the rest of this test.
    ScopedEnv tmpdir("TMPDIR", dir.path());
    ASSERT_EQ(UnpackSetupPackage(package, UnpackNotify(), dir.Path("installed"), true, true), S_OK);
    std::map<std::string, std::string> installed = Describe(dir.Path("installed"));
    // The unpacker adds an executable uninstaller; both uninstaller entries are removed, so
    // everything else must match the product tree exactly, including times and digests.
    EXPECT_EQ(installed["uninstall.exe"].substr(0, 8), "program ");
    installed.erase("uninstall.exe");
    installed.erase("uninstall.exe.bin");
    EXPECT_EQ(installed, Describe(dir.Path("product")));
}

TEST_F(PackagerRun, ManifestDescribesThePackageBlockByBlock) {
    ASSERT_EQ(RunProgram(MSS_PACKAGER_BINARY, PackagerArguments(dir), {}), 0);
    const std::string bytes = TempDir::ReadFile(dir.Path("out/MirvakSeracStudio_x64.exe"));
    boost::property_tree::ptree tree;
    std::istringstream xml(TempDir::ReadFile(dir.Path("out/MirvakSeracStudio_x64.xml")));
    boost::property_tree::read_xml(xml, tree);

    EXPECT_EQ(tree.get<std::size_t>("download.<xmlattr>.size"), bytes.size());
    EXPECT_EQ(tree.get<std::string>("download.<xmlattr>.name"), "MirvakSeracStudio_x64.exe");
    EXPECT_EQ(tree.get<int>("download.<xmlattr>.version"), 1);
    EXPECT_EQ(tree.get<int>("download.url.<xmlattr>.size"), 2);
    EXPECT_EQ(tree.get<std::string>("download.url.item_1.<xmlattr>.value"),
              "http://127.0.0.3:18082/download/MirvakSeracStudio_x64.exe?a=1&b=2");
    // Rounds up, so a file one byte past two whole blocks counts three.
    const std::size_t blocks = (bytes.size() + kManifestBlockSize - 1) / kManifestBlockSize;
    ASSERT_GE(blocks, 3u);
    // One digest more than the blocks: item_0 is the whole file, items 1 to blocks are the blocks
    // in order, all in uppercase hex.
    EXPECT_EQ(tree.get<std::size_t>("download.hash.<xmlattr>.size"), blocks + 1);
    EXPECT_EQ(tree.get<std::string>("download.hash.item_0.<xmlattr>.value"),
              Md5OfBuffer(bytes.data(), bytes.size(), HexCase::Upper));
    for (std::size_t k = 1; k <= blocks; ++k) {
        // substr clips the last block to the bytes left, so a short tail is hashed at its own
        // length.
        const std::string block = bytes.substr((k - 1) * kManifestBlockSize, kManifestBlockSize);
        EXPECT_EQ(tree.get<std::string>("download.hash.item_" + std::to_string(k) + ".<xmlattr>.value"),
                  Md5OfBuffer(block.data(), block.size(), HexCase::Upper))
            << k;
    }
}

// Packs the product folder with 7-Zip's own program (Debian's "7zip"), as a
// maker would, with the extra switches.
bool PackWith7zz(const TempDir& dir, const std::string& archive, const std::string& switches) {
    // Running from the test folder makes every entry name start with "product/", which the refusal
    // messages are expected to show; links and the empty folder are left out.
    const std::string command = "cd '" + dir.path() + "' && 7zz a -bso0 -bsp0 " + switches + " '" + archive +
                                "' product/data product/Mirvak\\ Serac\\ Studio.exe > /dev/null";
    return std::system(command.c_str()) == 0;
}

TEST_F(PackagerRun, AReadyArchiveIsCarriedUnchanged) {
    const std::string archive = dir.Path("made-elsewhere.7z");
    ASSERT_TRUE(PackWith7zz(dir, archive, "")) << "7zz (Debian package 7zip) is needed";
    std::vector<std::string> arguments = PackagerArguments(dir);
    // Swaps the product folder pair for an archive pair, so the packager must use the given
    // archive in place of packing the folder.
    arguments[0] = "--archive";
    arguments[1] = archive;
    ASSERT_EQ(RunProgram(MSS_PACKAGER_BINARY, arguments, {}), 0);
    const std::string bytes = TempDir::ReadFile(dir.Path("out/MirvakSeracStudio_x64.exe"));
    const std::string made = TempDir::ReadFile(archive);
    // The archive must appear byte for byte right after the front and the info block.
    EXPECT_EQ(bytes.substr(kPackageFrontSize + kPackageInfoSize, made.size()), made);
}

// An archive the installer could not extract is refused before any package
// is written, naming the entry and the method (or the password it needs).
TEST_F(PackagerRun, AnArchiveTheInstallerCannotExtractIsRefused) {
    const struct {
        const char* name;
        std::string switches;
        std::string said;
    } cases[] = {
        {"arm64", "-mf=ARM64", "method ARM64 (codec 0xa) is not supported"},
        {"riscv", "-mf=RISCV", "method RISCV (codec 0xb) is not supported"},
        {"deflate64", "-m0=Deflate64", "method Deflate64 (codec 0x40109) is not supported"},
        {"headers encrypted", "-psecret -mhe=on", "the archive needs a password"},
        {"items encrypted", "-psecret", "the archive needs a password"},
        {"no archive", "", "the installer cannot extract"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = dir.Path(std::string(c.name) + ".7z");
        if (std::string(c.name) == "no archive") {
            dir.WriteFile(std::string(c.name) + ".7z", RandomBytes(5000, 9));
        } else {
            ASSERT_TRUE(PackWith7zz(dir, archive, c.switches)) << "7zz (Debian package 7zip) is needed";
        }
        std::vector<std::string> arguments = PackagerArguments(dir);
        arguments[0] = "--archive";
        arguments[1] = archive;
        // Run through the shell instead of RunProgram so that standard error lands in a file the
        // test can search.
        std::string command = std::string("'") + MSS_PACKAGER_BINARY + "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += " 2> '" + dir.Path("said.txt") + "'";
        const int status = std::system(command.c_str());
        // A refused archive exits with 1, apart from the 2 used for bad command lines.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string said = TempDir::ReadFile(dir.Path("said.txt"));
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // With encrypted headers or random bytes there are no readable entry names, so only the
        // other cases must name one.
        if (std::string(c.name) != "headers encrypted" && std::string(c.name) != "no archive") {
            EXPECT_NE(said.find("entry \"product/"), std::string::npos) << said;
        }
        // The refusal must come before the package file is created.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("out/MirvakSeracStudio_x64.exe")));
    }
}

TEST_F(PackagerRun, AnUncheckedArchiveIsPackedAsItIs) {
    // The installer's own tests need a package whose download verifies but
    // whose archive cannot be unpacked.
    dir.WriteFile("broken.7z", RandomBytes(5000, 9));
    std::vector<std::string> arguments = PackagerArguments(dir);
    // The unchecked option skips the extraction check that would refuse these random bytes.
    arguments[0] = "--unchecked-archive";
    arguments[1] = dir.Path("broken.7z");
    ASSERT_EQ(RunProgram(MSS_PACKAGER_BINARY, arguments, {}), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("out/MirvakSeracStudio_x64.exe")));
}

TEST_F(PackagerRun, TheFrontProgramSaysWhatTheFileIs) {
    ASSERT_EQ(RunProgram(MSS_PACKAGER_BINARY, PackagerArguments(dir), {}), 0);
    // The package is run as a program itself; its front prints what the file is and exits with 1.
    const std::string command = "'" + dir.Path("out/MirvakSeracStudio_x64.exe") + "' > '" + dir.Path("said.txt") + "'";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(TempDir::ReadFile(dir.Path("said.txt")),
              "This is the Mirvak Serac Studio setup package. The Mirvak Serac Studio installer downloads and "
              "installs it.\n");
}

TEST_F(PackagerRun, RejectedCommandLines) {
    // Replaces the value after a given option name, stepping over pairs so only option positions
    // are matched.
    const auto with = [this](const std::string& option, const std::string& value) {
        std::vector<std::string> arguments = PackagerArguments(dir);
        for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
            if (arguments[i] == option) arguments[i + 1] = value;
        }
        return arguments;
    };
    std::vector<std::string> both = PackagerArguments(dir);
    both.insert(both.end(), {"--archive", dir.Path("x.7z")});
    // Each line breaks a single rule: an empty name, text too long for its field, a badly formed
    // date, a non-numeric flag, a signature of nine characters for eight bytes, a compression
    // level of 10, an archive given alongside a product folder, an option left without a value,
    // and an unknown option.
    const std::vector<std::vector<std::string>> cases{
        with("--folder-name", ""),
        with("--display-name", "Mirvak Serac Studio"),  // 19 characters do not fit 16 bytes
        with("--release-date", "1.6.2021"),
        with("--x64", "yes"),
        with("--signature", "MIRVAKSS1"),
        with("--compression-level", "10"),
        both,
        {"--output", dir.Path("p.exe"), "--uninstaller"},
        {"--bogus", "1"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(RunProgram(MSS_PACKAGER_BINARY, arguments, {}), 2);
    }
    // No rejected line may create the output folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out")));
}

TEST(DownloadManifestWriter, BlocksAtExactMultiplesAndOversizedFiles) {
    TempDir dir;
    const struct {
        std::size_t size;
        std::size_t hashes;
    } cases[] = {{0, 1}, {1, 2}, {kManifestBlockSize, 2}, {2 * kManifestBlockSize, 3}, {2 * kManifestBlockSize + 1, 4}};
    for (const auto& c : cases) {
        const std::string path = dir.WriteFile("f" + std::to_string(c.size), RandomBytes(c.size, 3));
        std::string xml;
        DownloadManifestWriter writer;
        ASSERT_TRUE(writer.Build(path, "name", {}, xml));
        EXPECT_NE(xml.find("<hash size=\"" + std::to_string(c.hashes) + "\">"), std::string::npos) << c.size;
        // Items run from 0 to hashes minus 1, so an item numbered hashes must not exist.
        EXPECT_EQ(xml.find("<item_" + std::to_string(c.hashes) + " "), std::string::npos) << c.size;
    }

    // The manifest's size is a signed 32-bit number.
    const std::string big = dir.Path("big");
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    // A sparse file of 2^31 bytes, one more than the largest signed 32-bit value, made without
    // writing any data.
    ASSERT_EQ(ftruncate(fd, 2147483648LL), 0);
    close(fd);
    std::string xml = "unchanged";
    DownloadManifestWriter writer;
    EXPECT_FALSE(writer.Build(big, "name", {}, xml));
    // On failure Build leaves its output string unchanged.
    EXPECT_EQ(xml, "unchanged");
}

}  // namespace
