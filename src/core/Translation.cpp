/*
 * Thin entry points onto core::state().translation and the registry: texts are translated,
 * language files found and loaded, and the chosen file stored under AppKeyPath.
 */
#include "core/Translation.h"

#include "core/AppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

QString Translate(const QString& text)
{
    return core::state().translation.translate(text);
}

QString languagesDirBesideProgram()
{
    // Beside the program file in the build tree; installed, in the data folder found from there.
    const QString programDir = QFileInfo(platform::Platform::programFile()).absolutePath();
    const QString beside = programDir + QStringLiteral("/Languages");
    const QString installed =
        QDir::cleanPath(programDir + u'/' + QStringLiteral(MURKVANE_INSTALLED_LANGUAGES));
    // The installed folder is used only when the one beside the program is missing and the
    // installed one exists.
    return QFileInfo(beside).isDir() || !QFileInfo(installed).isDir() ? beside : installed;
}

void LoadLanguage(const QString& fileName)
{
    core::state().translation.load(fileName, languagesDirBesideProgram(), core::userDisplayLanguageId());
}

void ListLanguageFiles(const QString& folder, QStringList* names)
{
    core::TranslationTable::listLanguageFiles(folder, names);
}

bool SetLanguageFile(const QString& fileName)
{
    const core::AppState& s = core::state();
    const auto registry = s.newRegistry();
    // False when there is no registry object, the key cannot be opened or the value cannot be
    // written.
    return registry && registry->openKey(s.AppKeyPath(), true) &&
           registry->writeString(QStringLiteral("LanguageFile"), fileName);
}

QString UserLocaleName()
{
    const QString name = QLocale::system().name();
    // "de_DE" becomes "de-DE"; an empty or C locale gives "xx".
    if (name.isEmpty() || name == QStringLiteral("C"))
        return QStringLiteral("xx");
    return QString(name).replace(u'_', u'-');
}

int ShowChoiceDialog(const QString& message, core::MsgIcon kind, int buttons, const QString& title,
                     const QStringList& captions)
{
    core::Dialogs* dialogs = core::state().dialogs;
    // Without a Dialogs service the answer is core::No.
    return dialogs ? dialogs->messageBox(message, title, kind, buttons, captions) : core::No;
}
