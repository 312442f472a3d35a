#pragma once

#include "core/AppState.h"
#include "support/ScriptedDialogs.h"

#include <QString>
#include <QTemporaryDir>

// A fresh machine for one test: a temporary machine folder, temporary drives C:, D: and E: (each a
// folder), a user whose home and application data lie on C:, and a fresh process-wide state that
// is set up as start-up sets it up (identity, AppDataDir, SettingsIni, AppRegistry at AppKeyPath).
class TestMachine
{
public:
    struct Options
    {
        // Drive table lines beyond C:, D: and E:, written as they stand.
        QString extraDriveLines;
        // Pin volume serials (C: 11112222, D: 0A1B2C3D, E: FFFF0000) instead of reading them.
        bool pinSerials = true;
        // Run the start-up steps (identity, locations, registry, language) on the fresh state.
        bool start = true;
    };

    TestMachine();
    explicit TestMachine(const Options& options);
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    QString root() const { return m_dir.path(); }
    QString machineDir() const { return root() + QStringLiteral("/machine"); }
    // The host folder of a drive letter ('C', 'D', 'E').
    QString driveHost(char letter) const;
    // The host path of a Windows-form path.
    QString host(const QString& windowsPath) const;

    core::AppState& state() const { return core::state(); }
    ScriptedDialogs& dialogs() { return m_dialogs; }

    // Writes a host file (parents created) with the given content.
    static void writeFile(const QString& hostPath, const QByteArray& content);
    static QByteArray readFile(const QString& hostPath);
    // Rewrites the drive table and opens the platform again (the registry stays).
    void rewriteDriveTable(const QString& text);
    QString defaultDriveTable() const;

private:
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;
    Options m_options;
    QByteArrayList m_savedEnv;
};
