/*
 * Moves the shared error log text into a stamped file in the application folder. fileName builds
 * the name from a local time. flush takes the text and writes it through QSaveFile while acting as
 * the invoking user, so the file appears only after commit. On any failure it hands the text back
 * to the log.
 */
#include "list/ErrorLogFile.h"

#include "core/AppState.h"
#include "core/SharedTexts.h"

#include "platform/InvokingUser.h"

#include <QSaveFile>

namespace list {

QString ErrorLogFile::fileName(const QString& appDataDir, const QDateTime& localTime)
{
    // The stamp has no colons, so it fits in a file name; two flushes within one second target the
    // same name, and the later replaces the earlier.
    return appDataDir + localTime.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(".error");
}

bool ErrorLogFile::flush(core::SharedTexts& texts, const QString& appDataDir, const QDateTime& localTime,
                         QString* error)
{
    const QString log = texts.takeErrorLog();
    if (log.isEmpty())
        return true;
    // An empty native path means no drive holds appDataDir, and the error text says so instead of
    // QSaveFile's.
    const QString native = core::state().files().nativePath(fileName(appDataDir, localTime));
    const platform::ActAsInvokingUser asUser; // the log belongs to the user who started the program
    QSaveFile file(native);
    const QByteArray bytes = (log + QStringLiteral("\r\n")).toLocal8Bit();
    if (native.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        if (error)
            *error = native.isEmpty() ? QStringLiteral("no drive holds ") + appDataDir : file.errorString();
        texts.restoreErrorLog(log);
        return false;
    }
    return true;
}

} // namespace list
