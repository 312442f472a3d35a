#pragma once

#include <QString>

#include <optional>

namespace app {

// Administrator rights on Linux: the program runs as root, as its Windows counterpart runs with
// the administrator rights its manifest asks for. Started by a user on a desktop, it asks polkit
// (pkexec, with the program's own policy, which lets it open windows) and the elevated copy does
// the work; where that cannot be, it says why and runs with the rights it has.
class Elevation
{
public:
    struct Situation
    {
        bool root = false;
        bool desktop = false;         // a display to ask on and to show windows on
        bool pkexecFound = false;     // /usr/bin/pkexec
        bool policyInstalled = false; // the program's polkit policy names this program file
        bool disabled = false;        // MURKVANE_NO_ELEVATION is set
    };
    enum class Step { RunAsIs, AskPolkit, RunLimited };
    struct Decision
    {
        Step step = Step::RunAsIs;
        QString reason; // English, why the run is limited
    };

    static Decision decide(const Situation& situation);
    // The situation of this process for its program file; policyFile is where polkit looks for
    // the program's policy.
    static Situation probe(const QString& programFile, const QString& policyFile);
    // Runs the program file through pkexec and waits for it. Its exit code, or nullopt with
    // *reason set when the rights were not granted or pkexec could not run.
    static std::optional<int> runElevated(const QString& programFile, QString* reason);
    // The translated explanation of a limited run.
    static QString limitedRunText(const QString& reason);

    // The texts, English (translation keys).
    static const char* const NoDesktop;
    static const char* const NoPolkit;
    static const char* const Dismissed;
    static const char* const NotGranted;
};

} // namespace app
