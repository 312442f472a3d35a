/*
 * Chooses between running as is, running without administrator rights, or asking polkit's pkexec
 * for them, and then runs the program under pkexec. probe reads the situation from the effective
 * user id, environment variables, the pkexec file and the policy file. decide turns that situation
 * into a step, with an untranslated reason for a limited run. runElevated starts pkexec on the
 * program file and turns its exit status into a reason or the program's own exit code.
 * limitedRunText builds the message for a limited run.
 */
#include "app/Elevation.h"

#include "core/Translation.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace app {

namespace {
const char* const kPkexec = "/usr/bin/pkexec";
// pkexec's own exit codes: the authentication dialog was dismissed; not authorized (or pkexec
// failed).
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;
} // namespace

// These texts are kept untranslated; decide passes them on as reasons, and limitedRunText
// translates them when it builds the message.
const char* const Elevation::NoDesktop = TranslateLater("No desktop session was found to ask for them on.");
const char* const Elevation::NoPolkit = TranslateLater(
    "The system's authorization service (polkit) or the program's policy for it is not installed.");
const char* const Elevation::Dismissed =
    TranslateLater("The request for administrator rights was dismissed.");
const char* const Elevation::NotGranted = TranslateLater("Administrator rights were not granted.");

// The order of the checks decides the reason. Root or the opt-out variable runs as is even with no
// display. A missing desktop is reported before a missing pkexec or policy.
Elevation::Decision Elevation::decide(const Situation& situation)
{
    if (situation.root || situation.disabled)
        return {Step::RunAsIs, {}};
    if (!situation.desktop)
        return {Step::RunLimited, QString::fromLatin1(NoDesktop)};
    if (!situation.pkexecFound || !situation.policyInstalled)
        return {Step::RunLimited, QString::fromLatin1(NoPolkit)};
    return {Step::AskPolkit, {}};
}

Elevation::Situation Elevation::probe(const QString& programFile, const QString& policyFile)
{
    Situation s;
    s.root = ::geteuid() == 0;
    s.disabled = !qEnvironmentVariableIsEmpty("MURKVANE_NO_ELEVATION");
    s.desktop = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    s.pkexecFound = QFileInfo(QString::fromLatin1(kPkexec)).isExecutable();
    // pkexec shows the program's own message and keeps the display only when the policy names
    // exactly this program file.
    QFile policy(policyFile);
    if (policy.open(QIODevice::ReadOnly)) {
        // The closing '<' keeps a path that is only a prefix of the policy's path from matching.
        // Only the first 1 MiB of the policy file is searched.
        const QByteArray annotation =
            "\"org.freedesktop.policykit.exec.path\">" + QFile::encodeName(programFile) + '<';
        s.policyInstalled = policy.read(1 << 20).contains(annotation);
    }
    return s;
}

std::optional<int> Elevation::runElevated(const QString& programFile, QString* reason)
{
    const QByteArray program = QFile::encodeName(programFile);
    char* const argv[] = {const_cast<char*>("pkexec"), const_cast<char*>(program.constData()), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, kPkexec, nullptr, nullptr, argv, environ) != 0) {
        *reason = QString::fromLatin1(NoPolkit);
        return std::nullopt;
    }
    int status = 0;
    // Only an interrupted wait is retried; any other waitpid error is reported as not granted.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            *reason = QString::fromLatin1(NotGranted);
            return std::nullopt;
        }
    }
    if (!WIFEXITED(status))
        return 1; // the elevated program ended by a signal
    const int code = WEXITSTATUS(status);
    // pkexec's codes overlap the program's own, so an elevated program that exits with 126 or 127
    // is read as dismissed or not authorized.
    if (code == kPkexecDismissed) {
        *reason = QString::fromLatin1(Dismissed);
        return std::nullopt;
    }
    if (code == kPkexecNotAuthorized) {
        *reason = QString::fromLatin1(NotGranted);
        return std::nullopt;
    }
    return code;
}

QString Elevation::limitedRunText(const QString& reason)
{
    return Translate(QStringLiteral("The program runs without administrator rights.")) + u' ' +
           Translate(reason) + QStringLiteral("\r\r") +
           Translate(
               QStringLiteral("It can lock only what your own account may move, not the files and folders "
                              "of other users or of the system.")) +
           u' ' +
           Translate(QStringLiteral("The records of this run are your own, not the ones kept for the whole "
                                    "computer."));
}

} // namespace app
