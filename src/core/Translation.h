#pragma once

#include "core/Dialogs.h"

#include <QString>
#include <QStringList>

// The program's translation calls, on the language of the run (core::AppState::translation).

// English text in, text of the current language out. Any thread.
QString Translate(const QString& text);
// Marks an English text that reaches Translate later, by way of a variable (a reason that is
// stored, returned or handed on): the collection of the program's texts finds it by this mark.
// Returns the text unchanged.
constexpr const char* TranslateLater(const char* english)
{
    return english;
}
inline QString TranslateLater(const QString& english)
{
    return english;
}
// Picks the language file at start-up: the stored choice, else the user's display language.
void LoadLanguage(const QString& fileName);
// Appends the "*lang.txt" files of a native folder to the list.
void ListLanguageFiles(const QString& folder, QStringList* names);
// Stores the chosen language file's name for the next start, with a registry object of its own.
bool SetLanguageFile(const QString& fileName);
// The user's locale name ("de-DE"), or "xx" when it cannot be found.
QString UserLocaleName();
// The Yes/No question box with translated button captions; returns core::Yes or core::No.
int ShowChoiceDialog(const QString& message, core::MsgIcon kind, int buttons, const QString& title,
                     const QStringList& captions);

// The folder of the language files: beside the program file.
QString languagesDirBesideProgram();
