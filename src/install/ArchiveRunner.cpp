/*
 * Turns an extraction request into an argument vector and runs the archive front end in this
 * process, on a whole file, a byte range of a file, or an archive already in memory. Every public
 * entry funnels into Run, which builds and length-checks the vector, points argv at the strings'
 * own storage and picks the memory or file entry of the front end. The front end reports back
 * through two static trampolines that recover the runner from the context pointer and forward to
 * the borrowed callback.
 */
#include "install/ArchiveRunner.h"

#include "app/log/ILog.h"
#include "install/ArchiveFrontEnd.h"
#include "platform/ExecutablePath.h"
#include "system/FileSystem.h"

ArchiveRunner::ArchiveRunner(I7zFileInfoCallback* callback) : callback_(callback) {}

bool ArchiveRunner::BuildArguments(const std::string& programPath, const std::string& archivePath,
                                   const std::string& outputFolder, const std::string& password,
                                   std::vector<std::string>& arguments) {
    // Range{} has whole set, so no "-range=" argument is added.
    return BuildArguments(programPath, archivePath, Range{}, outputFolder, password, arguments);
}

bool ArchiveRunner::BuildArguments(const std::string& programPath, const std::string& archivePath,
                                   const Range& range, const std::string& outputFolder, const std::string& password,
                                   std::vector<std::string>& arguments) {
    // The program path stands as argv[0]; the folder is glued to "-o" with no space, as the
    // password is to "-p".
    std::vector<std::string> built{programPath, "x", archivePath, "-o" + outputFolder};
    if (!range.whole) {
        // Offset 1048576 and size 2000 give "-range=1048576:2000", the form
        // ArchiveSource::ParseRange reads back.
        built.push_back("-range=" + std::to_string(range.offset) + ":" + std::to_string(range.size));
    }
    if (!password.empty()) {
        built.push_back("-p" + password);
    }
    // Checked before arguments is touched, so on failure the caller's vector is left as it was; an
    // argument of exactly 1024 bytes is refused because its NUL would not fit.
    for (const std::string& argument : built) {
        if (argument.size() >= kArchiveArgumentBufferSize) {
            return false;
        }
    }
    arguments = std::move(built);
    return true;
}

bool ArchiveRunner::RunExtraction(const std::string& archivePath, const std::string& outputFolder,
                                  const std::string& password) {
    return Run(archivePath, Range{}, nullptr, 0, outputFolder, password);
}

bool ArchiveRunner::RunExtractionFromMemory(const void* data, std::size_t size, const std::string& outputFolder,
                                            const std::string& password) {
    return data != nullptr && Run("Vek7ZFile.7z", Range{}, data, size, outputFolder, password);
}

bool ArchiveRunner::RunExtraction(const std::string& archivePath, std::uint64_t offset, std::uint64_t size,
                                  const std::string& outputFolder, const std::string& password) {
    return Run(archivePath, Range{false, offset, size}, nullptr, 0, outputFolder, password);
}

bool ArchiveRunner::Run(const std::string& archivePath, const Range& range, const void* memory,
                        std::size_t memorySize, const std::string& outputFolder, const std::string& password) {
    std::vector<std::string> arguments;
    if (!BuildArguments(platform::GetExecutablePath(), archivePath, range, outputFolder, password, arguments)) {
        LogPrintf("Extract argument too long.\n");
        return false;
    }
    // argv points into the strings of arguments, which must stay alive and unmoved until the front
    // end returns; the trailing null ends the vector as C main expects, and argc leaves it out.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    const int exitCode =
        memory != nullptr
            ? ArchiveFrontEndMainFromMemory(argc, argv.data(), memory, memorySize, this, &ArchiveRunner::OnError,
                                            &ArchiveRunner::OnProgress)
            : ArchiveFrontEndMain(argc, argv.data(), this, &ArchiveRunner::OnError, &ArchiveRunner::OnProgress);
    // Exit code 1 (warnings) still counts as success; a fatal or out-of-memory exit does not.
    return exitCode == kArchiveExitOk || exitCode == kArchiveExitWarning;
}

void ArchiveRunner::OnError(void* context, int code) {
    auto* runner = static_cast<ArchiveRunner*>(context);
    if (runner != nullptr && runner->callback_ != nullptr) {
        runner->callback_->OnExtractError(code);
    }
}

void ArchiveRunner::OnProgress(void* context, std::uint32_t low, std::uint32_t high) {
    auto* runner = static_cast<ArchiveRunner*>(context);
    if (runner != nullptr && runner->callback_ != nullptr) {
        runner->callback_->OnExtractProgress(low, high);
    }
}

bool ArchiveRunner::FolderExists(const std::string& path) {
    // A one-character path such as "/" is refused outright, so stripping the slash below can never
    // leave an empty name.
    if (path.size() < 2) {
        return false;
    }
    std::string folder = path;
    // Only one trailing slash is removed: "a//" is checked as "a/".
    if (folder.back() == '/') {
        folder.pop_back();
    }
    return IsFolder(folder);
}
