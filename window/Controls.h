#pragma once

#include <QString>

class QLabel;

// Hints of the window's labels; a screen reader reads a label's hint while it is empty.
inline const QString TitleHint = QStringLiteral("Кликните мышкой, чтобы перейти к проекту");
inline const QString BudgetHint = QStringLiteral("Бюджет проекта");
inline const QString DateHint = QStringLiteral("Дата размещения проекта");
inline const QString CategoryHint = QStringLiteral("Основная категория проекта");

// The right edge of the date label, which keeps it when the label sizes itself to its text.
inline constexpr int DateRightEdge = 455;

// Puts Text on a label that sizes itself to its text and gives the label's accessible name:
// the text, or EmptyName while there is none.
void SetLabelText(QLabel *Label, const QString &Text, const QString &EmptyName);
