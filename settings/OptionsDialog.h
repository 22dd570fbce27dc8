#pragma once

#include "feed/ProjectFilter.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class TCategoryList;
class QSpinBox;
class QTabWidget;

// The options dialog: poll interval, autostart, stay-on-top, the watched categories and the
// words and budget filter. It lives for the whole run; its category check list shows and
// changes the watched flags (settings/CategoryList.h), and its filter page holds the filter
// that the feed reading consults.
class TOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    // The controls, page by page: the general page with the refresh field (1 to 60
    // minutes), the autostart and the stay-on-top box; the categories page with the
    // select-all box and the check list of the categories; the filter page with the words
    // to show only and to hide (separated by commas), the least budget (0 to 100 000 000
    // roubles) and the box that hides projects without a budget.
    struct TControls
    {
        QTabWidget *Pages = nullptr;
        QWidget *GeneralPage = nullptr;
        QLabel *RefreshLabel = nullptr;
        QSpinBox *RefreshField = nullptr;
        QCheckBox *AutostartBox = nullptr;
        QCheckBox *StayOnTopBox = nullptr;
        QWidget *CategoriesPage = nullptr;
        QCheckBox *SelectAllBox = nullptr;
        QListView *CategoryList = nullptr;
        QWidget *FilterPage = nullptr;
        QLabel *IncludeLabel = nullptr;
        QLineEdit *IncludeField = nullptr;
        QLabel *ExcludeLabel = nullptr;
        QLineEdit *ExcludeField = nullptr;
        QLabel *MinBudgetLabel = nullptr;
        QSpinBox *MinBudgetField = nullptr;
        QCheckBox *HideNoBudgetBox = nullptr;
    };

    explicit TOptionsDialog(QWidget *Parent = nullptr);

    const TControls &Controls() const { return FControls; }

    // The program file's path, for the autostart entry.
    QString ProgramPath;
    // Called when the stay-on-top box changes.
    std::function<void(bool)> OnStayOnTop;

    // Puts a refresh value into the spin field, brought into 1 to 60.
    void SetRefresh(int Minutes);
    // The refresh field's value.
    int Refresh() const;
    // The dialog closed: a value still being typed into the refresh or the budget field
    // counts, brought into range.
    void TakeTypedValues();
    // The categories the check list shows and marks; null for none.
    void SetCategories(TCategoryList *Categories);
    TCategoryList *Categories() const { return FCategories; }
    // The filter page's values as they stand, and putting values there (the budget brought
    // into 0 to 100 000 000).
    TProjectFilterSettings FilterSettings() const;
    void SetFilterSettings(const TProjectFilterSettings &Settings);
    // Opens the dialog, when it opens next or now, on the page of the categories.
    void ShowCategoriesPage();

    // Run when the boxes change, by the user or by the program: the autostart entry is
    // written or removed, every category is checked or unchecked, the pop-up is kept above
    // other windows or not.
    void AutostartClick();
    void SelectAllClick();
    void StayOnTopClick();

private:
    TControls FControls;
    TCategoryList *FCategories = nullptr;
};
