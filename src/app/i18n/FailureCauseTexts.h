// The ids of the UI texts that say why a download failed, one line under the
// retry page's message. Every table spells its entries with these names.
#pragma once

inline constexpr int kTextCauseNoNetwork = 53;
inline constexpr int kTextCauseDns = 54;
inline constexpr int kTextCauseUnreachable = 55;
inline constexpr int kTextCauseProxy = 56;
inline constexpr int kTextCauseFileMissing = 57;
inline constexpr int kTextCauseFileWrong = 58;
inline constexpr int kTextCauseDiskFull = 59;
inline constexpr int kTextCauseFolderNotWritable = 60;
// One past the last of them: the number of UI texts.
inline constexpr int kFailureCauseTextsEnd = 61;
