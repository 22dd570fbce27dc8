#include "settings/FilterSettings.h"

namespace {

const QString FilterSection = QStringLiteral("Filter");
const QString IncludeKey = QStringLiteral("Include");
const QString ExcludeKey = QStringLiteral("Exclude");
const QString MinBudgetKey = QStringLiteral("MinBudget");
const QString HideNoBudgetKey = QStringLiteral("HideNoBudget");

bool IsIniBlank(QChar C)
{
    return C == u' ' || C == u'\t' || C == u'\v' || C == u'\f';
}

// The value that reads back as Text: reading drops the blanks around a value and one pair
// of matching quotes around it.
QString StoredText(QString Text)
{
    Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    Text.replace(u'\r', u' ');
    Text.replace(u'\n', u' ');
    const bool Quoted = Text.size() >= 2 && (Text.front() == u'"' || Text.front() == u'\'') &&
                        Text.back() == Text.front();
    if (!Text.isEmpty() && (Quoted || IsIniBlank(Text.front()) || IsIniBlank(Text.back()))) {
        return u'"' + Text + u'"';
    }
    return Text;
}

} // namespace

TProjectFilterSettings ReadFilterSettings(const TIniFile &Ini)
{
    TProjectFilterSettings Settings;
    Settings.Include = Ini.ReadString(FilterSection, IncludeKey, QString());
    Settings.Exclude = Ini.ReadString(FilterSection, ExcludeKey, QString());
    Settings.MinBudget = Ini.ReadInteger(FilterSection, MinBudgetKey, 0);
    Settings.HideNoBudget = Ini.ReadBool(FilterSection, HideNoBudgetKey, false);
    return Settings;
}

void WriteFilterSettings(TIniFile &Ini, const TProjectFilterSettings &Settings)
{
    Ini.WriteString(FilterSection, IncludeKey, StoredText(Settings.Include));
    Ini.WriteString(FilterSection, ExcludeKey, StoredText(Settings.Exclude));
    Ini.WriteInteger(FilterSection, MinBudgetKey, Settings.MinBudget);
    Ini.WriteBool(FilterSection, HideNoBudgetKey, Settings.HideNoBudget);
}
