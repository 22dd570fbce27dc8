/*
 * Maps the filter settings to one section of the settings file, with the key names shared by
 * reading and writing so that both stay in step. Reading takes all four values from one snapshot.
 * Writing only queues changes, which reach the file when the caller passes Writes to
 * TIniFile::Write.
 */
#include "settings/FilterSettings.h"

namespace {

const QString FilterSection = QStringLiteral("Filter");
const QString IncludeKey = QStringLiteral("Include");
const QString ExcludeKey = QStringLiteral("Exclude");
const QString MinBudgetKey = QStringLiteral("MinBudget");
const QString HideNoBudgetKey = QStringLiteral("HideNoBudget");

} // namespace

TProjectFilterSettings ReadFilterSettings(const TIniSnapshot &Ini)
{
    TProjectFilterSettings Settings;
    Settings.Include = Ini.ReadString(FilterSection, IncludeKey, QString());
    Settings.Exclude = Ini.ReadString(FilterSection, ExcludeKey, QString());
    // Text that is no integer gives 0, while "$10" reads as 16.
    Settings.MinBudget = Ini.ReadInteger(FilterSection, MinBudgetKey, 0);
    // Any nonzero integer is true; the word "true" is no integer and gives false.
    Settings.HideNoBudget = Ini.ReadBool(FilterSection, HideNoBudgetKey, false);
    return Settings;
}

void WriteFilterSettings(TIniWrites &Writes, const TProjectFilterSettings &Settings)
{
    Writes.WriteString(FilterSection, IncludeKey, Settings.Include);
    Writes.WriteString(FilterSection, ExcludeKey, Settings.Exclude);
    Writes.WriteInteger(FilterSection, MinBudgetKey, Settings.MinBudget);
    Writes.WriteBool(FilterSection, HideNoBudgetKey, Settings.HideNoBudget);
}
