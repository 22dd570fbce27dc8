#pragma once

#include "feed/ProjectFilter.h"
#include "settings/IniFile.h"

// The words and budget filter in the settings file: section "Filter", keys "Include" and
// "Exclude" (the texts as typed), "MinBudget" (an integer) and "HideNoBudget" (0 or 1). A
// missing or unreadable key reads as the empty filter's value.
TProjectFilterSettings ReadFilterSettings(const TIniSnapshot &Ini);

// Adds the writes of the four keys to Writes; the texts read back as typed, but for line
// breaks, which the file cannot hold in a value and which are written as blanks.
void WriteFilterSettings(TIniWrites &Writes, const TProjectFilterSettings &Settings);
