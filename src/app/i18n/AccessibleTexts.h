// The ids of the UI texts only screen readers speak: the names of the
// picture-only controls and of the progress figure, and what the finish page
// means. Every table spells its entries with these names; they follow one
// another from kAccessibleTextsBegin.
#pragma once

inline constexpr int kAccessibleTextsBegin = 53;
inline constexpr int kTextCloseName = kAccessibleTextsBegin + 0;
inline constexpr int kTextMinimizeName = kAccessibleTextsBegin + 1;
inline constexpr int kTextBrowseName = kAccessibleTextsBegin + 2;
inline constexpr int kTextProgressName = kAccessibleTextsBegin + 3;
inline constexpr int kTextFolderBoxName = kAccessibleTextsBegin + 4;
inline constexpr int kTextInstallComplete = kAccessibleTextsBegin + 5;
inline constexpr int kTextInstallFailed = kAccessibleTextsBegin + 6;
// One past the last of them.
inline constexpr int kAccessibleTextsEnd = kAccessibleTextsBegin + 7;
