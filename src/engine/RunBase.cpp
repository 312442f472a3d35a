#include "engine/RunBase.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/GuiThread.h"
#include "core/Translation.h"
#include "engine/FileMover.h"
#include "engine/RunHost.h"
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

void RunBase::setProgress(qint64 done, qint64 total)
{
    m_state.texts.setProgress(done, total);
}

QString RunBase::appKeyPath() const
{
    return m_state.AppKeyPath();
}

bool RunBase::writeRecord(const QString& subKey, const QString& name, const QString& value)
{
    const QString key = subKey.isEmpty() ? appKeyPath() : appKeyPath() + u'\\' + subKey;
    return m_registry &&
           m_registry->store().setValue(key.mid(1), {name, platform::RegType::String, value.toUtf8()});
}

bool RunBase::writeRecords(const QString& subKey, const QList<std::pair<QString, QString>>& values)
{
    QList<platform::RegValue> batch;
    batch.reserve(values.size());
    for (const auto& [name, value] : values)
        batch.append({name, platform::RegType::String, value.toUtf8()});
    const QString key = subKey.isEmpty() ? appKeyPath() : appKeyPath() + u'\\' + subKey;
    return m_registry && (batch.isEmpty() || m_registry->store().setValues(key.mid(1), batch));
}

bool RunBase::openAppKey(const QString& subKey, bool canCreate)
{
    return m_registry &&
           m_registry->openKey(subKey.isEmpty() ? appKeyPath() : appKeyPath() + u'\\' + subKey, canCreate);
}

} // namespace engine
