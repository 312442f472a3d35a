/*
 * Restarts the program by writing start.bat and start.sh into the application folder, running the
 * script detached and then ending the event loop. ProgramiYenidenBaslat calls writeFiles, then
 * launch, then exit. launch runs the script that writeFiles wrote, except when running for another
 * user; then it builds the same commands again and hands them to the shell.
 */
#include "core/ProgramRestart.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Translation.h"
#include "platform/InvokingUser.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace core {

namespace {

const QString BatchName = QStringLiteral("start.bat");
const QString ScriptName = QStringLiteral("start.sh");

QString shellQuoted(const QString& text)
{
    // Wraps the text in single quotes and turns each quote into '\'' (close, escaped quote,
    // reopen): it's becomes 'it'\''s'.
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

bool writeWhole(const QString& nativePath, const QByteArray& bytes, QString* error)
{
    const platform::ActAsInvokingUser asUser; // the script belongs to the user who started the program
    QSaveFile file(nativePath);
    // An empty path stops before open; QSaveFile writes a temporary file and only commit replaces
    // the target, so a failed write leaves any earlier file as it was.
    if (nativePath.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        if (error)
            *error = nativePath.isEmpty() ? QStringLiteral("no drive holds the application folder")
                                          : nativePath + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

QString nativeIn(const QString& appDataDir, const QString& name)
{
    return core::state().files().nativePath(winpath::includeTrailingBackslash(appDataDir) + name);
}

} // namespace

QByteArray ProgramRestart::batchText(const QString& programFile)
{
    const QStringList lines{
        QStringLiteral("@ECHO OFF"),
        QStringLiteral("ECHO This file was created automatically to restart the program."),
        QStringLiteral("ECHO It is safe to delete this file."), u'"' + programFile + u'"'};
    // Encoded in the local 8-bit encoding, like the script.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit();
}

QByteArray ProgramRestart::scriptText(const QString& nativeProgramFile)
{
    const QStringList lines{QStringLiteral("#!/bin/sh"),
                            QStringLiteral("# This file was created automatically to restart the program."),
                            QStringLiteral("# It is safe to delete this file."), QStringLiteral("sleep 1"),
                            QStringLiteral("exec ") + shellQuoted(nativeProgramFile)};
    // LF line ends; sleep 1 gives this copy time to end before exec replaces the shell with the
    // new program.
    return (lines.join(u'\n') + u'\n').toLocal8Bit();
}

bool ProgramRestart::writeFiles(const QString& appDataDir, const QString& nativeProgramFile, QString* error)
{
    // A program file with no Windows-form path falls back to its native path in start.bat.
    QString programFile = core::state().files().windowsPath(nativeProgramFile);
    if (programFile.isEmpty())
        programFile = nativeProgramFile;
    const QString script = nativeIn(appDataDir, ScriptName);
    if (!writeWhole(nativeIn(appDataDir, BatchName), batchText(programFile), error) ||
        !writeWhole(script, scriptText(nativeProgramFile), error))
        return false;
    // Adds owner execute to the permissions already set.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

bool ProgramRestart::launch(const QString& appDataDir)
{
    const QString folder = core::state().files().nativePath(appDataDir);
    if (platform::InvokingUser::current().forAnotherUser) {
        // Root never runs a file from a folder another user can write to: the same commands go
        // to the shell directly.
        const QString commands = QString::fromLocal8Bit(scriptText(core::state().platform->programFile()));
        return QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commands}, folder);
    }
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {nativeIn(appDataDir, ScriptName)}, folder);
}

bool ProgramiYenidenBaslat()
{
    core::AppState& s = core::state();
    QString error;
    if (!ProgramRestart::writeFiles(s.AppDataDir, s.platform->programFile(), &error)) {
        if (s.dialogs)
            s.dialogs->messageBox(error, Translate(QStringLiteral("ERROR")), core::MsgIcon::Error, core::Ok);
        return false;
    }
    // Events are handled before and after the launch; exit(0) then makes the running
    // QApplication::exec return 0.
    QCoreApplication::processEvents();
    ProgramRestart::launch(s.AppDataDir);
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
    return true;
}

} // namespace core
