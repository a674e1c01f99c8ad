#include "install/SetupPackageUnpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "app/log/ILog.h"
#include "app/product/ProductConstants.h"
#include "install/ArchiveMapping.h"
#include "install/ArchiveRunner.h"
#include "install/C7ZOperator.h"
#include "install/ExtractPathGuard.h"
#include "install/InstallResult.h"
#include "platform/FileIo.h"
#include "system/FileSystem.h"
#include "system/SystemFolders.h"
#include "util/JFile.h"

namespace {

constexpr const char* kUninstallerName = "uninstall.exe";
constexpr const char* kBlockFileSuffix = ".bin";
constexpr const char* kHoldingFolderName = "InstallerTemp";

// The install folder of the last unpack: written by the install worker, read
// by the window thread and the later install steps.
std::mutex installedPathMutex;
std::string installedPath;

void SetInstalledPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(installedPathMutex);
    installedPath = path;
}

void Notify(const UnpackNotify& notify, int kind, int value) {
    if (notify) {
        notify(kind, value, 0);
    }
}

// The number a failed open reports: -1 for a missing file, else the system's error number.
int OpenErrorNumber(int error) {
    return error == ENOENT ? -1 : error;
}

void Fail(const UnpackNotify& notify, int resultCode, int notifyValue = kInstallSetupFileError) {
    SetInstallResultCode(resultCode);
    Notify(notify, kUnpackFailed, notifyValue);
}

template <class Package>
bool FailExtraction(Package& package, const std::string& folder, const std::string& errorText,
                    const UnpackNotify& notify) {
    LogPrintf("Failed unpack file.\n");
    LogPrintf("Install path %s.\n", folder.c_str());
    LogPrintf("UnZip error :%s.\n", errorText.c_str());
    package.file.Close();
    Fail(notify, kInstallUnzipFileError);
    return false;
}

// Moves a file, copying it (with its mode) and deleting the original when
// source and target lie on different volumes.
bool MoveFileAllowingCopy(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        return false;
    }
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
        return false;
    }
    std::string content;
    if (!JFile::ReadAll(from, content) ||
        !platform::ReplaceFileContents(to, content.data(), content.size(), info.st_mode & 07777)) {
        return false;
    }
    return ::unlink(from.c_str()) == 0;
}

}  // namespace

std::string GetInstalledPath() {
    std::lock_guard<std::mutex> lock(installedPathMutex);
    return installedPath;
}

UnpackRoute ChooseUnpackRoute(std::uint64_t archiveSize, std::uint64_t memoryRouteLimit) {
    return archiveSize > memoryRouteLimit ? UnpackRoute::File : UnpackRoute::Memory;
}

bool RangeInsideFile(std::uint64_t offset, std::uint64_t size, std::uint64_t fileLength) {
    return offset <= fileLength && size <= fileLength - offset;
}

struct SetupPackageUnpacker::Package {
    std::string path;
    JFile file;
    std::uint64_t length = 0;
    std::array<unsigned char, kPackageInfoSize> block{};  // exactly as read, for the block file
    PackageInfo info{};
};

HRESULT SetupPackageUnpacker::Unpack(const std::string& packagePath, const UnpackNotify& notify,
                                     const std::string& installFolder, bool removeTemporary,
                                     bool writeUninstaller) {
    if (packagePath.empty()) {
        SetInstallResultCode(kInstallPointNull);
        return E_POINTER;
    }
    Notify(notify, kUnpackStarted, 0);

    Package package;
    package.path = packagePath;
    if (!package.file.Open(packagePath, JFile::Mode::Read)) {
        const int error = OpenErrorNumber(errno);
        Notify(notify, kUnpackFailed, kInstallSetupFileError);
        SetInstallResultCode(error);
        LogPrintf("Open file error %d.\n", error);
        return E_FAIL;
    }
    const std::int64_t length = package.file.Size();
    package.length = length > 0 ? static_cast<std::uint64_t>(length) : 0;

    // A file too short to hold the offset field has no block either.
    std::uint64_t infoOffset = 0;
    const bool offsetRead = package.file.Seek(static_cast<std::int64_t>(kPackageInfoOffsetField)) &&
                            package.file.Read(&infoOffset, sizeof infoOffset) == sizeof infoOffset;
    if (!offsetRead || !RangeInsideFile(infoOffset, kPackageInfoSize, package.length) ||
        !package.file.Seek(static_cast<std::int64_t>(infoOffset)) ||
        package.file.Read(package.block.data(), package.block.size()) != package.block.size()) {
        package.file.Close();
        Fail(notify, kInstallOffsetError);
        LogPrintf("Offset error %d  Offset - %llu  file length- %llu.\n", kInstallOffsetError,
                  static_cast<unsigned long long>(infoOffset), static_cast<unsigned long long>(package.length));
        return E_FAIL;
    }
    std::memcpy(&package.info, package.block.data(), sizeof package.info);

    std::string folder;
    if (!installFolder.empty()) {
        CreateFolderChain(installFolder);
        folder = installFolder;
        SetInstalledPath(folder);
        LogPrintf("StrCpyW lpszProgram. \n");
    } else {
        // The folder name comes from the package; one that is empty or climbs
        // out of Program Files names no install folder at all.
        const std::string folderName = SafeEntryPath(PackageInfoText(package.info.folderName));
        if (!folderName.empty()) {
            GetProgramPath(folder, folderName, true, package.info.x64 != 0);
        }
        SetInstalledPath(folder);
        LogPrintf("GetProgramPath lpszProgram. \n");
    }
    LogPrintf("lpszProgram path :%s \n", folder.c_str());
    if (!ArchiveRunner::FolderExists(folder)) {
        package.file.Close();
        Fail(notify, kInstallDirWriteError, kInstallDirWriteError);
        return E_FAIL;
    }

    if (!RangeInsideFile(package.info.archiveOffset, package.info.archiveSize, package.length)) {
        package.file.Close();
        Fail(notify, kInstallReadFileError);
        return E_FAIL;
    }

    const bool extracted = ChooseUnpackRoute(package.info.archiveSize, limits_.memoryRouteLimit) == UnpackRoute::File
                               ? ExtractThroughFile(package, folder, notify)
                               : ExtractThroughMemory(package, folder, notify, removeTemporary);
    if (!extracted) {
        return E_FAIL;
    }

    // The product is in place, so the installation goes on; the missing
    // uninstaller shows in the result and the result code.
    const bool uninstallerWritten = WriteUninstaller(package, folder, writeUninstaller);
    if (!uninstallerWritten) {
        SetInstallResultCode(kInstallInstallFileError);
    }
    Notify(notify, kUnpackFinished, 0);
    return uninstallerWritten ? S_OK : S_FALSE;
}

bool SetupPackageUnpacker::ExtractThroughFile(Package& package, const std::string& folder,
                                              const UnpackNotify& notify) {
    LogPrintf("Unpack file use File.\n");
    // The archive is read where it lies in the package: a copy in the
    // temporary folder would cost a full read and write of the 1.2 GB and
    // stay behind for good when the installer is closed during extraction.
    LogPrintf("Begin unpack file.\n");
    C7ZOperator extractor;
    extractor.SetNotify(notify);
    std::string errorText;
    if (!extractor.ExtractFileRange(package.path, package.info.archiveOffset, package.info.archiveSize, folder,
                                    std::string(), errorText)) {
        return FailExtraction(package, folder, errorText, notify);
    }
    return true;
}

bool SetupPackageUnpacker::ExtractThroughMemory(Package& package, const std::string& folder,
                                                const UnpackNotify& notify, bool removeTemporary) {
    LogPrintf("Unpack file use buffer.\n");
    const auto size = static_cast<std::size_t>(package.info.archiveSize);
    // The archive's range of the package is mapped, not read: reading it
    // into fresh memory cost the kernel a cleared page for every 4 KiB and a
    // copy of the whole archive before the first byte was decoded (a sixth
    // of the extraction's time).
    ArchiveMapping buffer;
    if (!buffer.Map(package.file.Descriptor(), package.info.archiveOffset, size)) {
        package.file.Close();
        Fail(notify, kInstallMallocError);
        return false;
    }
    LogPrintf("Buffer Info: Start(%d), size(%d), pBuffer(%08X).\n", static_cast<int>(package.info.archiveOffset),
              static_cast<int>(size), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buffer.data())));
    LogPrintf("Begin unpack file.\n");
    C7ZOperator extractor;
    extractor.SetNotify(notify);
    std::string errorText;
    const bool extracted =
        extractor.ExtractBuffer(buffer.data(), size, folder, std::string(), errorText, removeTemporary);
    // A package cut short meanwhile reads as zeros past its new end: a failed
    // read, whatever the extraction made of the zeros.
    if (!extracted || buffer.Truncated()) {
        if (buffer.Truncated()) {
            errorText = "Read package file error";
        }
        buffer.Unmap();
        return FailExtraction(package, folder, errorText, notify);
    }
    buffer.Unmap();
    LogPrintf("Finish unpack file.\n");
    return true;
}

bool SetupPackageUnpacker::WriteUninstaller(Package& package, const std::string& folder, bool writeUninstaller) {
    const std::string uninstallerPath = JoinPath(folder, kUninstallerName);
    const PackageInfo& info = package.info;
    std::string image;
    bool haveImage = RangeInsideFile(info.uninstallerOffset, info.uninstallerSize, package.length);
    if (haveImage) {
        image.resize(info.uninstallerSize);
        haveImage = package.file.Seek(static_cast<std::int64_t>(info.uninstallerOffset)) &&
                    package.file.Read(image.data(), image.size()) == image.size();
    }
    package.file.Close();
    if (!writeUninstaller) {
        return true;
    }
    // Both files are written as fresh files renamed into place: a link left
    // in the install folder under either name (by an earlier product, or
    // planted) is replaced, never written through to the file it names.
    bool written = true;
    LogPrintf("Write uninstall file.\n");
    if (!haveImage) {
        // A range outside the package would give an uninstaller of zeros.
        LogPrintf("Uninstall file out of package  Offset - %llu  size - %u  file length- %llu.\n",
                  static_cast<unsigned long long>(info.uninstallerOffset), info.uninstallerSize,
                  static_cast<unsigned long long>(package.length));
        written = false;
    } else if (!platform::ReplaceFileContents(uninstallerPath, image.data(), image.size(), 0755)) {
        LogPrintf("Write uninstall file error %d : %s.\n", errno, uninstallerPath.c_str());
        written = false;
    }
    LogPrintf("Write uninstall bin.\n");
    const std::string blockPath = uninstallerPath + kBlockFileSuffix;
    if (!platform::ReplaceFileContents(blockPath, package.block.data(), package.block.size(), 0644)) {
        LogPrintf("Write uninstall bin error %d : %s.\n", errno, blockPath.c_str());
        written = false;
    }
    return written;
}

HRESULT UnpackSetupPackage(const std::string& packagePath, const UnpackNotify& notify,
                           const std::string& installFolder, bool removeTemporary, bool writeUninstaller) {
    return SetupPackageUnpacker().Unpack(packagePath, notify, installFolder, removeTemporary, writeUninstaller);
}

void MoveToInstallerTemp(const std::string& installFolder) {
    // Without an install folder the holding folder would land in the current folder.
    if (installFolder.empty()) {
        return;
    }
    const std::string holding = JoinPath(installFolder, kHoldingFolderName);
    // DeleteTree opens the folder it is given as named: a link under the
    // holding folder's name is removed as a link instead, so it cannot lead
    // the emptying to a folder elsewhere.
    struct stat info {};
    if (::lstat(holding.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        ::unlink(holding.c_str());
    }
    DeleteTree(holding);
    CreateFolderChain(holding);
    for (const std::string& name : product::SplitList(product::kUpdaterProcessList)) {
        if (!MoveFileAllowingCopy(JoinPath(installFolder, name), JoinPath(holding, name))) {
            LogPrintf("MoveFileEx error : %p.\n", reinterpret_cast<void*>(static_cast<std::intptr_t>(errno)));
        }
    }
}
