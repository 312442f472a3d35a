/*
 * Starts a helper program from the directory named in an environment variable as a separate
 * process, with the machine folder passed through the child's environment. It feeds the program
 * the given input, then collects its exit code and its output.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs the built murkvane-reg (beside the murkvane program, MURKVANE_TEST_PROGRAM_DIR) on a machine
// folder, as a process of its own.
struct RegProcess
{
    int exitCode = -1;
    QString out;
    QString err;

    static QString program()
    {
        const QString dir = qEnvironmentVariable("MURKVANE_TEST_PROGRAM_DIR");
        // An empty variable gives an empty path, so the start fails and run returns the default
        // result.
        return dir.isEmpty() ? QString() : dir + QStringLiteral("/murkvane-reg");
    }

    static RegProcess run(const QString& machineDir, const QStringList& args, const QByteArray& input = {})
    {
        RegProcess r;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MURKVANE_MACHINE_DIR"), machineDir);
        p.setProcessEnvironment(env);
        p.start(program(), args);
        // A start that does not happen within 10 s leaves exitCode at -1 and both outputs empty.
        if (!p.waitForStarted(10000))
            return r;
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        // A crash also reports -1, the same as a failed start.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};
