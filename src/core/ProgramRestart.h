#pragma once

#include <QString>

namespace core {

// Restarts the program through a generated file in the application folder: start.bat (the Windows
// form, kept for anyone who looks for it) and start.sh beside it, which this platform runs.
class ProgramRestart
{
public:
    // The lines of start.bat for a program file (Windows-form path), CR LF after each.
    static QByteArray batchText(const QString& programFile);
    // The shell script that waits a second for this copy to end and starts the program again.
    static QByteArray scriptText(const QString& nativeProgramFile);
    // Writes both files; false with *error set when one cannot be written.
    static bool writeFiles(const QString& appDataDir, const QString& nativeProgramFile, QString* error);
    // Starts the script detached, with the application folder as its working folder.
    static bool launch(const QString& appDataDir);
};

// Writes the restart files, starts them and ends the program at once (without the exit sequence).
// When the files cannot be written, the error is shown and the program goes on; false then.
bool ProgramiYenidenBaslat();

} // namespace core
