#pragma once

#include <QDateTime>
#include <QString>

namespace core {
class SharedTexts;
}

namespace list {

// Writes the workers' error log to "yyyy-mm-dd hh-nn-ss.error" files in the application folder.
class ErrorLogFile
{
public:
    // The file for a local time: appDataDir (Windows form, trailing backslash) + stamp + ".error".
    static QString fileName(const QString& appDataDir, const QDateTime& localTime);
    // Takes the whole log and writes it with one CR LF after it, replacing a file of the same name.
    // Nothing is written while the log is empty. A log that cannot be written is put back, ahead of
    // what came since, so that the next tick tries again; false then, with *error set.
    static bool flush(core::SharedTexts& texts, const QString& appDataDir, const QDateTime& localTime,
                      QString* error = nullptr);
};

} // namespace list
