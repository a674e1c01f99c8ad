// The ids of the UI texts about another installer copy. Every table spells its
// entries with these names.
#pragma once

#include "app/i18n/FailureCauseTexts.h"

// They follow the failure causes.
inline constexpr int kInstanceTextsBegin = kFailureCauseTextsEnd;

// A later copy found the installer running but could not reach it.
inline constexpr int kTextAnotherCopyNotAnswering = kInstanceTextsBegin + 0;
// One past the last of them: the number of UI texts.
inline constexpr int kInstanceTextsEnd = kInstanceTextsBegin + 1;
