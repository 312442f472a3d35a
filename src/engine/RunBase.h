#pragma once

#include "store/ItemRow.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

namespace core {
struct AppState;
}
namespace platform {
class FileSystem;
class Registry;
} // namespace platform

namespace engine {

class FileMover;
class RunHost;
struct MoverSettings;

// What a lock run and an unlock run share: the start call and the end call on the GUI thread, the
// status texts, reporting, and a registry object of the run's own on the program's records.
class RunBase
{
public:
    RunBase(RunHost& host, core::AppState& state);
    virtual ~RunBase();
    RunBase(const RunBase&) = delete;
    RunBase& operator=(const RunBase&) = delete;

    // SubItemDegistir: sets the status of a row through a synchronous call on the GUI thread.
    void SubItemDegistir(int ItemIndex, const QString& str);

    // The file mover's settings of a run: the switch, the content key and the piece size.
    static MoverSettings moverSettings(const core::AppState& state);

    // "Completed. Elapsed Time: 2.50 seconds" (translated pieces, the user's decimal separator).
    static QString completedText(qint64 elapsedMs);

protected:
    RunHost& m_host;
    core::AppState& m_state;
    platform::FileSystem& m_files;
    std::unique_ptr<platform::Registry> m_registry;
    std::unique_ptr<FileMover> m_mover;
    QElapsedTimer Stopwatch;
    store::ItemRows m_rows;

    // The start call: the window becomes busy; the run works on the rows as they are now.
    void startCall();
    // The end call: the window is restored and shows the elapsed time.
    void endCall();
    // Appends "\r" + message to ErrorLog, then shows it under caption and waits for the user.
    void report(const QString& message, const QString& caption);
    // The message of a vault folder that is not safe to use (a link, another user's, open to others).
    static QString unsafeVaultMessage(const QString& vaultFolder);
    // Appends "\r" + message to ErrorLog only.
    void log(const QString& message);
    void setStatusText(const QString& text);
    void setProgress(qint64 done, qint64 total);
    // Opens a key below the program's key ("" for the key itself) on the run's registry object.
    bool openAppKey(const QString& subKey, bool canCreate);
    QString appKeyPath() const;
    // Writes a text value of a key below the program's key ("" for the key itself), creating the
    // key; the registry object's current key does not move.
    bool writeRecord(const QString& subKey, const QString& name, const QString& value);
    // Writes several text values of one key in one durable step.
    bool writeRecords(const QString& subKey, const QList<std::pair<QString, QString>>& values);
};

} // namespace engine
