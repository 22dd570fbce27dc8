#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QSpinBox;
class QTabWidget;

// The options dialog: poll interval, autostart, stay-on-top and the watched categories. It
// lives for the whole run; its category check list holds the watched flags that the feed
// reading consults.
class TFrmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmOptions(QWidget *Parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // "Общие"
    QWidget *TabSheet2 = nullptr; // "Категории"
    QLabel *Label2 = nullptr;
    QSpinBox *SpinEdit1 = nullptr;        // refresh, 1 to 60 minutes
    QCheckBox *CheckBox1 = nullptr;       // autostart
    QCheckBox *CheckBox3 = nullptr;       // stay on top
    QCheckBox *CheckBox2 = nullptr;       // select all
    QListWidget *CheckListBox1 = nullptr; // one checkable entry per category

    // The program file's path, for the autostart entry.
    QString ProgramPath;
    // Called when the stay-on-top box changes.
    std::function<void(bool)> OnStayOnTop;

    // Puts a refresh value into the spin field, brought into 1 to 60.
    void SetRefresh(int Minutes);
    // The check mark of category entry Index.
    bool IsWatched(int Index) const;

    // Run when the boxes change, by the user or by the program.
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
};
