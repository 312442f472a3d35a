#pragma once

#include "core/Dialogs.h"

#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QVariant>

// The dialogs service of the tests: records every dialog the program opens and answers it with the
// next scripted answer of its kind (message boxes: OK/Yes by default; input boxes: Cancel).
class ScriptedDialogs final : public core::Dialogs
{
public:
    struct Shown
    {
        QString kind; // "message", "input", "password", "openFiles", "openFile", "saveFile", "folder"
        QString text; // the message or the prompt
        QString caption;
        core::MsgIcon icon = core::MsgIcon::None;
        int buttons = 0;
        QStringList captions;
    };

    int messageBox(const QString& text, const QString& caption, core::MsgIcon icon, int buttons,
                   const QStringList& captions = {}) override;
    std::optional<QString> inputBox(const QString& title, const QString& prompt,
                                    const QString& initial) override;
    std::optional<QString> passwordBox(const QString& title, const QString& prompt) override;
    QStringList openFiles(const QString& title, const QString& folder, const QString& filter) override;
    QString openFile(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& title, const QString& folder, const QString& filter) override;
    QStringList pickFolders(const QString& title, const QString& folder, const QString& okCaption,
                            bool multiple) override;

    // Answers for the next dialogs, in order, per kind (input and password boxes share theirs).
    void answerMessage(int button)
    {
        QMutexLocker l(&m_mutex);
        m_messages.enqueue(button);
    }
    void answerInput(std::optional<QString> text)
    {
        QMutexLocker l(&m_mutex);
        m_inputs.enqueue(text);
    }
    void answerFiles(const QStringList& files)
    {
        QMutexLocker l(&m_mutex);
        m_files.enqueue(files);
    }
    void answerFolder(const QString& folder) { answerFolders({folder}); }
    void answerFolders(const QStringList& folders)
    {
        QMutexLocker l(&m_mutex);
        m_folders.enqueue(folders);
    }

    QList<Shown> shown() const
    {
        QMutexLocker l(&m_mutex);
        return m_shown;
    }
    QStringList messages() const;
    void clear()
    {
        QMutexLocker l(&m_mutex);
        m_shown.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<Shown> m_shown;
    QQueue<int> m_messages;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<QStringList> m_files;
    QQueue<QStringList> m_folders;
};
