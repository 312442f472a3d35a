#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace core {

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons of a message box; the result of messageBox() is one of them.
enum Button : int { Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };

// Every message box, question, input box and file or folder dialog of the program goes through
// this service. The real one shows Qt dialogs; tests install a scripted one. Call it on the GUI
// thread; workers use core::callOnGuiThread.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Shows text (paragraphs separated by single CRs) under caption; captions, when given, replace
    // the buttons' texts in their fixed order (Yes before No, OK before Cancel). Returns the button.
    virtual int messageBox(const QString& text, const QString& caption, MsgIcon icon, int buttons,
                           const QStringList& captions = {}) = 0;
    // A one-line input box; empty result on Cancel.
    virtual std::optional<QString> inputBox(const QString& title, const QString& prompt,
                                            const QString& initial) = 0;
    // An input box for a secret: what is typed is masked. Empty result on Cancel.
    virtual std::optional<QString> passwordBox(const QString& title, const QString& prompt) = 0;
    // Files to open (empty on Cancel); paths are native.
    virtual QStringList openFiles(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString openFile(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(const QString& title, const QString& folder, const QString& filter) = 0;
    // Folders (empty on Cancel), native paths in the dialog's order; the OK button says okCaption.
    // One folder unless multiple is set.
    virtual QStringList pickFolders(const QString& title, const QString& folder, const QString& okCaption,
                                    bool multiple) = 0;
};

} // namespace core
