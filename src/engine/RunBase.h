#pragma once

#include "platform/ReadResult.h"
#include "platform/RegistryStore.h"
#include "store/ItemRow.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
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
    // The status text doing + file, and files done of total.
    void setFileStatus(const QString& doing, const QString& file, qint64 done, qint64 total);
    void setProgress(qint64 done, qint64 total);
    QString appKeyPath() const;

    // The records of the run, below the program's key: subKey "" is the key itself. Every write
    // stands once it returns true; a write that fails sets recordError() to a message that names
    // the record and the store's error, and changes nothing (a batch is one step).
    bool writeRecord(const QString& subKey, const QString& name, const QString& value);
    bool writeRecords(const QString& subKey, const QList<std::pair<QString, QString>>& values);
    bool createRecordKey(const QString& subKey);
    // Deletes a key with everything below it.
    bool deleteRecordKey(const QString& subKey);
    bool deleteRecord(const QString& subKey, const QString& name);
    // Runs writes as one durable step where the store can: all of them stand, or none.
    bool inOneStep(const std::function<bool()>& writes);
    const QString& recordError() const { return m_recordError; }

    // Reads that tell "absent" from "could not read"; readFailure() words the message of one
    // that failed (or of a record that must be there and is not: errorText empty).
    platform::ReadResult<QString> readRecord(const QString& subKey, const QString& name) const;
    platform::ReadResult<QList<platform::RegValue>> readRecords(const QString& subKey) const;
    platform::ReadStatus recordKeyStatus(const QString& subKey) const;
    QString readFailure(const QString& subKey, const QString& name, const QString& errorText) const;
    // The store's own words for its last failure.
    QString storeError() const;

private:
    QString m_recordError;
    bool m_inStep = false;

    QString storeKey(const QString& subKey) const;
    bool written(bool ok, const QString& subKey, const QString& name);
    QString recordText(const QString& subKey, const QString& name) const;
};

} // namespace engine
