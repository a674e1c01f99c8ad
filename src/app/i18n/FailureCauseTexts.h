// The ids of the UI texts that say why a download failed, one line under the
// retry page's message. Every table spells its entries with these names.
#pragma once

inline constexpr int kTextCauseNoNetwork = 60;
inline constexpr int kTextCauseDns = 61;
inline constexpr int kTextCauseUnreachable = 62;
inline constexpr int kTextCauseProxy = 63;
inline constexpr int kTextCauseFileMissing = 64;
inline constexpr int kTextCauseFileWrong = 65;
inline constexpr int kTextCauseDiskFull = 66;
inline constexpr int kTextCauseFolderNotWritable = 67;
// One past the last of them: the number of UI texts.
inline constexpr int kFailureCauseTextsEnd = 68;
