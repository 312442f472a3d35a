/*
 * Declares QtDialogs, the core::Dialogs implementation on Qt's modal dialogs, each placed over the
 * visible active window. displayText is static and public, so the CR-to-newline conversion can be
 * used without an instance.
 */
#pragma once

#include "core/Dialogs.h"

// Only needed for parentWindow's return type.
class QWidget;

namespace app {

// The dialogs service on Qt's own dialogs.
class QtDialogs final : public core::Dialogs
{
public:
    int messageBox(const QString& text, const QString& caption, core::MsgIcon icon, int buttons,
                   const QStringList& captions = {}) override;
    std::optional<QString> inputBox(const QString& title, const QString& prompt,
                                    const QString& initial) override;
    std::optional<QString> passwordBox(const QString& title, const QString& prompt) override;
    QStringList openFiles(const QString& title, const QString& folder, const QString& filter) override;
    QString openFile(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& title, const QString& folder, const QString& filter) override;
    QStringList pickFolders(const QString& title, const QString& folder, const QString& okCaption,
                            bool multiple) override;

    // Paragraphs of the program's texts are separated by single CRs.
    static QString displayText(const QString& text);

private:
    // The visible active window, or null when there is none.
    static QWidget* parentWindow();
};

} // namespace app
