#pragma once

#include "feed/ProjectFilter.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;

// The options dialog: poll interval, autostart, stay-on-top, the watched categories and the
// words and budget filter. It lives for the whole run; its category check list and its
// filter page hold the watched flags and the filter that the feed reading consults.
class TFrmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmOptions(QWidget *Parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // "Общие"
    QWidget *TabSheet2 = nullptr; // "Категории"
    QWidget *TabSheet3 = nullptr; // "Фильтр"
    QLabel *Label2 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;        // refresh, 1 to 60 minutes
    QCheckBox *CheckBox1 = nullptr;       // autostart
    QCheckBox *CheckBox3 = nullptr;       // stay on top
    QCheckBox *CheckBox2 = nullptr;       // select all
    QListWidget *CheckListBox1 = nullptr; // one checkable entry per category
    QLabel *Label3 = nullptr;
    QLineEdit *Edit1 = nullptr; // words to show only, separated by commas
    QLabel *Label4 = nullptr;
    QLineEdit *Edit2 = nullptr; // words to hide, separated by commas
    QLabel *Label5 = nullptr;
    QSpinBox *SpinEdit2 = nullptr;  // least budget in roubles, 0 to 100 000 000
    QCheckBox *CheckBox4 = nullptr; // hide projects without a budget

    // The program file's path, for the autostart entry.
    QString ProgramPath;
    // Called when the stay-on-top box changes.
    std::function<void(bool)> OnStayOnTop;

    // Puts a refresh value into the spin field, brought into 1 to 60.
    void SetRefresh(int Minutes);
    // The check mark of category entry Index.
    bool IsWatched(int Index) const;
    // Whether any category entry is checked.
    bool AnyWatched() const;
    // The filter page's values as they stand, and putting values there (the budget brought
    // into 0 to 100 000 000).
    TProjectFilterSettings FilterSettings() const;
    void SetFilterSettings(const TProjectFilterSettings &Settings);

    // Run when the boxes change, by the user or by the program.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
};
