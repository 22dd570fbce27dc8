// The keyboard in the notification window, once the user clicked into it: the keys do what
// the window's buttons, its title and its close button do. The description box keeps the
// keys that select and copy its text.

#include "app/Unit1.h"

#include "base/Error.h"

#include <QKeyEvent>
#include <QList>
#include <QShortcut>
#include <QTextEdit>

#include <functional>
#include <initializer_list>

namespace {

// Lets the window's keys through the description box, which would take them for moving its
// cursor: every key with Shift, Ctrl, Alt or Meta stays the box's (selection, copy), and so do
// the arrow keys while text is selected in it.
class TDescriptionKeys : public QObject
{
public:
    TDescriptionKeys(QTextEdit *Box, QList<int> Keys) : QObject(Box), FBox(Box), FKeys(Keys)
    {
        Box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched != FBox || Event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        const auto *Key = static_cast<QKeyEvent *>(Event);
        const int Code = Key->key();
        const bool Arrow = Code == Qt::Key_Left || Code == Qt::Key_Right;
        if ((Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !FKeys.contains(Code) ||
            (Arrow && FBox->textCursor().hasSelection())) {
            return false;
        }
        // Not the box's: the window's shortcut takes the key.
        Event->ignore();
        return true;
    }

private:
    QTextEdit *FBox;
    QList<int> FKeys;
};

} // namespace

void TForm1::CreateKeys()
{
    QList<int> Taken;
    const auto Bind = [this, &Taken](std::initializer_list<Qt::Key> Keys,
                                     std::function<void()> Command) {
        auto *Shortcut = new QShortcut(this);
        QList<QKeySequence> Sequences;
        for (const Qt::Key Key : Keys) {
            Sequences.append(QKeySequence(Key));
            Taken.append(Key);
        }
        Shortcut->setKeys(Sequences);
        Shortcut->setContext(Qt::WindowShortcut);
        Shortcut->setAutoRepeat(true);
        connect(Shortcut, &QShortcut::activated, this,
                [Command = std::move(Command)] { Guarded(Command); });
    };
    Bind({Qt::Key_Left, Qt::Key_PageUp}, [this] { SpeedButton1Click(); });
    Bind({Qt::Key_Right, Qt::Key_PageDown}, [this] { SpeedButton2Click(); });
    Bind({Qt::Key_Home}, [this] { GoToProject(0); });
    Bind({Qt::Key_End}, [this] { GoToProject(Projects.Count() - 1); });
    Bind({Qt::Key_Delete}, [this] { SpeedButton3Click(); });
    Bind({Qt::Key_Return, Qt::Key_Enter}, [this] { Label1Click(); });
    Bind({Qt::Key_Escape}, [this] { Image1Click(); });
    new TDescriptionKeys(Memo1, Taken);
}
