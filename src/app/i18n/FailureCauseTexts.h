// The ids of the UI texts that say why a download failed, one line under the
// retry page's message. Every table spells its entries with these names.
#pragma once

#include "app/i18n/AccessibleTexts.h"

// They follow the screen readers' texts.
inline constexpr int kFailureCauseTextsBegin = kAccessibleTextsEnd;

inline constexpr int kTextCauseNoNetwork = kFailureCauseTextsBegin + 0;
inline constexpr int kTextCauseDns = kFailureCauseTextsBegin + 1;
inline constexpr int kTextCauseUnreachable = kFailureCauseTextsBegin + 2;
inline constexpr int kTextCauseProxy = kFailureCauseTextsBegin + 3;
inline constexpr int kTextCauseFileMissing = kFailureCauseTextsBegin + 4;
inline constexpr int kTextCauseFileWrong = kFailureCauseTextsBegin + 5;
inline constexpr int kTextCauseDiskFull = kFailureCauseTextsBegin + 6;
inline constexpr int kTextCauseFolderNotWritable = kFailureCauseTextsBegin + 7;
// One past the last of them.
inline constexpr int kFailureCauseTextsEnd = kFailureCauseTextsBegin + 8;
