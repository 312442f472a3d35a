#pragma once

#include "engine/RunBase.h"

namespace engine {

// One unlock run: every checked row that is not unlocked comes back from its drive's vault. The run
// stops at the first problem it cannot resolve by itself and tells the user what to do.
class UnlockRun : public RunBase
{
public:
    using RunBase::RunBase;

    void UnlockNow();

    static QString StripAmpersands(const QString& t);

private:
    bool m_stopped = false;

    // True when the file's bytes are the content the vault file holds (decrypted when the vault
    // holds it encrypted, whole or in pieces).
    bool FilesIdentical(const QString& file, const QString& vaultFile);
    bool driveCheck(const QString& p);
    void unlockFolder(const QString& p);
    // Creates a recorded folder with every missing parent. False (platform::lastError() set) on failure.
    bool rebuildFolder(const QString& s);
    void unlockFile(const QString& p);
    // Brings one file back. False when the run stops.
    bool restoreFile(const QString& f, const QString& v, const QString& target);
    void stop(const QString& message);
    QString existingFileMessage(const QString& f, const QString& v) const;
    QString failedFileMessage(const QString& f, const QString& v) const;
    QString errorHead(const QString& f, const QString& v) const;
};

} // namespace engine
