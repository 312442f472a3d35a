/*
 * Base of a run: it holds the host, the application state, its file services, a registry handle
 * and a file mover, and gives subclasses shared ways to report, show progress and read and write
 * records below the program's key. Notices for rows and for the end of the run reach the host on
 * the GUI thread. Each record write passes through written(), which keeps the failure message in
 * m_recordError, and inOneStep runs a batch of writes as one store transaction. Reads give a
 * ReadResult or ReadStatus that fails when there is no registry handle.
 */
#include "engine/RunBase.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/GuiThread.h"
#include "core/Translation.h"
#include "engine/FileMover.h"
#include "engine/RunHost.h"
#include "platform/Platform.h"
#include "platform/Registry.h"

#include <QLocale>

namespace engine {

RunBase::RunBase(RunHost& host, core::AppState& state)
    : m_host(host), m_state(state), m_files(state.files()), m_registry(state.newRegistry()),
      m_mover(std::make_unique<FileMover>(state.files(), moverSettings(state)))
{
}

RunBase::~RunBase() = default;

MoverSettings RunBase::moverSettings(const core::AppState& state)
{
    MoverSettings settings = currentMoverSettings();
    settings.pieceSize = state.ContentPieceSize;
    return settings;
}

void RunBase::SubItemDegistir(int ItemIndex, const QString& str)
{
    core::callOnGuiThread([&] { m_host.setRowStatus(ItemIndex, str); });
}

QString RunBase::completedText(qint64 elapsedMs)
{
    // Example: 1234 ms shows as 1.23, or as 1,23 where the system locale uses a decimal comma.
    const QString ElapsedStr = QLocale::system().toString(double(elapsedMs) / 1000.0, 'f', 2);
    return Translate(QStringLiteral("Completed.")) + u' ' + Translate(QStringLiteral("Elapsed Time:")) +
           u' ' + ElapsedStr + u' ' + Translate(QStringLiteral("seconds"));
}

void RunBase::startCall()
{
    core::callOnGuiThread([&] { m_rows = m_host.runStarted(); });
}

void RunBase::endCall()
{
    const qint64 Elapsed = Stopwatch.elapsed();
    m_state.texts.setStatusText(QString());
    m_state.texts.setProgress(0, 0);
    core::callOnGuiThread([&] { m_host.runEnded(completedText(Elapsed)); });
}

void RunBase::report(const QString& message, const QString& caption)
{
    log(message);
    // The message always reaches the log; the box appears only when the state has a dialog
    // service.
    core::callOnGuiThread([&] {
        if (m_state.dialogs)
            m_state.dialogs->messageBox(message, caption, core::MsgIcon::Error, core::Ok);
    });
}

QString RunBase::unsafeVaultMessage(const QString& vaultFolder)
{
    return Translate(QStringLiteral("Unsafe vault folder!")) + QStringLiteral("\r\r") +
           Translate(QStringLiteral(
               "It must be a real folder of the administrator that nobody else can write to.")) +
           QStringLiteral("\r\r") + vaultFolder + QStringLiteral("\r\r") +
           Translate(QStringLiteral("Operation STOPPED!"));
}

void RunBase::log(const QString& message)
{
    m_state.texts.appendError(message);
}

void RunBase::setStatusText(const QString& text)
{
    m_state.texts.setStatusText(text);
}

void RunBase::setFileStatus(const QString& doing, const QString& file, qint64 done, qint64 total)
{
    m_state.texts.setFileStatus(doing, file, done, total);
}

void RunBase::setProgress(qint64 done, qint64 total)
{
    m_state.texts.setProgress(done, total);
}

QString RunBase::appKeyPath() const
{
    return m_state.AppKeyPath();
}

QString RunBase::storeKey(const QString& subKey) const
{
    // The store takes key paths without the leading backslash.
    const QString key = subKey.isEmpty() ? appKeyPath() : appKeyPath() + u'\\' + subKey;
    return key.mid(1);
}

QString RunBase::storeError() const
{
    // With no registry handle, the platform's registry error tells why; with no platform either,
    // the text is empty.
    if (!m_registry)
        return m_state.platform ? m_state.platform->registryError : QString();
    return m_registry->store().lastErrorText();
}

QString RunBase::recordText(const QString& subKey, const QString& name) const
{
    // The key as the registry tool names it, and the value on a line of its own (value names are
    // paths and hold backslashes themselves).
    const QString key = QStringLiteral("HKLM\\") + storeKey(subKey);
    return name.isEmpty() ? key : key + u'\r' + name;
}

// Turns a failed write into the message shown to the user and returns ok unchanged; outside a step
// each failure replaces the message, inside one only the first is kept, since inOneStep clears it
// at the start.
bool RunBase::written(bool ok, const QString& subKey, const QString& name)
{
    // Within one step the first failure is the one to tell.
    if (!ok && !(m_inStep && !m_recordError.isEmpty()))
        m_recordError = Translate(QStringLiteral("The records could not be written:")) + u'\r' +
                        recordText(subKey, name) + QStringLiteral("\r\r") + storeError() +
                        QStringLiteral("\r\r") + Translate(QStringLiteral("Operation STOPPED!"));
    return ok;
}

bool RunBase::writeRecord(const QString& subKey, const QString& name, const QString& value)
{
    // A missing registry handle counts as a failed write, so the message still names the record
    // and gives the store's error.
    return written(m_registry && m_registry->store().setValue(
                                     storeKey(subKey), {name, platform::RegType::String, value.toUtf8()}),
                   subKey, name);
}

bool RunBase::writeRecords(const QString& subKey, const QList<std::pair<QString, QString>>& values)
{
    // An empty batch writes nothing and succeeds, which also guarantees that values.first() below
    // exists.
    if (values.isEmpty())
        return true;
    QList<platform::RegValue> batch;
    batch.reserve(values.size());
    for (const auto& [name, value] : values)
        batch.append({name, platform::RegType::String, value.toUtf8()});
    // A batch is named by its first record.
    return written(m_registry && m_registry->store().setValues(storeKey(subKey), batch), subKey,
                   values.first().first);
}

bool RunBase::createRecordKey(const QString& subKey)
{
    return written(m_registry && m_registry->store().createKey(storeKey(subKey)), subKey, QString());
}

bool RunBase::deleteRecordKey(const QString& subKey)
{
    return written(m_registry && m_registry->store().deleteKey(storeKey(subKey)), subKey, QString());
}

bool RunBase::deleteRecord(const QString& subKey, const QString& name)
{
    return written(m_registry && m_registry->store().deleteValue(storeKey(subKey), name), subKey, name);
}

bool RunBase::inOneStep(const std::function<bool()>& writes)
{
    // Cleared so the step's first failure gets recorded and a message from an earlier write is not
    // taken for one of this step.
    m_recordError.clear();
    m_inStep = true;
    const bool ok = m_registry && m_registry->store().transaction(writes);
    // A failed transaction with no message yet gets one from written() for the failed commit; when
    // a write already set one, that message stays and false is returned.
    m_inStep = false;
    // A step whose writes all went through can still fail as a whole (its commit).
    return ok || m_recordError.isEmpty() ? written(ok, QString(), QString()) : false;
}

platform::ReadResult<QString> RunBase::readRecord(const QString& subKey, const QString& name) const
{
    if (!m_registry)
        return platform::ReadResult<QString>::failed(storeError());
    // Reads take the key with the leading backslash that storeKey strips off.
    return m_registry->readTextAt(u'\\' + storeKey(subKey), name);
}

platform::ReadResult<QList<platform::RegValue>> RunBase::readRecords(const QString& subKey) const
{
    if (!m_registry)
        return platform::ReadResult<QList<platform::RegValue>>::failed(storeError());
    return m_registry->readValuesAt(u'\\' + storeKey(subKey));
}

platform::ReadStatus RunBase::recordKeyStatus(const QString& subKey) const
{
    return m_registry ? m_registry->keyStatus(u'\\' + storeKey(subKey)) : platform::ReadStatus::Failed;
}

QString RunBase::readFailure(const QString& subKey, const QString& name, const QString& errorText) const
{
    // An empty error text means the read found no record, so the user is told the record is
    // missing.
    const QString why = errorText.isEmpty() ? Translate(QStringLiteral("The record is missing.")) : errorText;
    return Translate(QStringLiteral("The records could not be read:")) + u'\r' + recordText(subKey, name) +
           QStringLiteral("\r\r") + why + QStringLiteral("\r\r") +
           Translate(QStringLiteral("Operation STOPPED!"));
}

} // namespace engine
