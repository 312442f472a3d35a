/*
 * Answers the program's dialogs in tests. Each call appends a Shown record to m_shown and answers
 * from the front of a queue the test filled beforehand. Input and password boxes share one queue,
 * and openFiles, openFile and saveFile share another. Messages and folders each have their own. An
 * empty queue gives a default answer. One mutex guards all state, so dialogs raised from several
 * threads are recorded in call order.
 */
#include "support/ScriptedDialogs.h"

int ScriptedDialogs::messageBox(const QString& text, const QString& caption, core::MsgIcon icon, int buttons,
                                const QStringList& captions)
{
    QMutexLocker l(&m_mutex);
    m_shown.append({QStringLiteral("message"), text, caption, icon, buttons, captions});
    if (!m_messages.isEmpty())
        return m_messages.dequeue();
    // With no scripted answer, a box with an OK button answers OK and any other answers Yes; a
    // Yes/No box, for example, gives Yes.
    return (buttons & core::Ok) ? core::Ok : core::Yes;
}

std::optional<QString> ScriptedDialogs::inputBox(const QString& title, const QString& prompt, const QString&)
{
    QMutexLocker l(&m_mutex);
    // Here text holds the prompt and caption holds the title; the initial text is not recorded.
    m_shown.append({QStringLiteral("input"), prompt, title, core::MsgIcon::None, 0, {}});
    // An empty queue gives nullopt, the Cancel answer, and an enqueued nullopt cancels too.
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.dequeue();
}

std::optional<QString> ScriptedDialogs::passwordBox(const QString& title, const QString& prompt)
{
    QMutexLocker l(&m_mutex);
    m_shown.append({QStringLiteral("password"), prompt, title, core::MsgIcon::None, 0, {}});
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.dequeue();
}

QStringList ScriptedDialogs::openFiles(const QString& title, const QString&, const QString&)
{
    QMutexLocker l(&m_mutex);
    m_shown.append({QStringLiteral("openFiles"), QString(), title, core::MsgIcon::None, 0, {}});
    return m_files.isEmpty() ? QStringList() : m_files.dequeue();
}

QString ScriptedDialogs::openFile(const QString& title, const QString&, const QString&)
{
    QMutexLocker l(&m_mutex);
    m_shown.append({QStringLiteral("openFile"), QString(), title, core::MsgIcon::None, 0, {}});
    // A queued list answers a single-file dialog with its first entry. value(0) gives an empty
    // string for an empty list, without failing.
    return m_files.isEmpty() ? QString() : m_files.dequeue().value(0);
}

QString ScriptedDialogs::saveFile(const QString& title, const QString&, const QString&)
{
    QMutexLocker l(&m_mutex);
    m_shown.append({QStringLiteral("saveFile"), QString(), title, core::MsgIcon::None, 0, {}});
    return m_files.isEmpty() ? QString() : m_files.dequeue().value(0);
}

QStringList ScriptedDialogs::pickFolders(const QString& title, const QString&, const QString& okCaption,
                                         bool multiple)
{
    QMutexLocker l(&m_mutex);
    // The OK button's caption goes with the captions; "buttons" tells whether several may be picked.
    m_shown.append(
        {QStringLiteral("folder"), QString(), title, core::MsgIcon::None, multiple ? 2 : 1, {okCaption}});
    return m_folders.isEmpty() ? QStringList() : m_folders.dequeue();
}

QStringList ScriptedDialogs::messages() const
{
    QMutexLocker l(&m_mutex);
    QStringList texts;
    for (const Shown& s : m_shown) {
        // Only message boxes count; input prompts and file or folder dialogs are skipped.
        if (s.kind == QStringLiteral("message"))
            texts.append(s.text);
    }
    return texts;
}
