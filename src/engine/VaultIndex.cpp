#include "engine/VaultIndex.h"

#include "engine/PartFile.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

#include <QRegularExpression>

namespace engine {

bool VaultIndex::scan(platform::FileSystem& files, const QString& vaultFolder)
{
    m_taken.clear();
    m_scanned = false;
    const std::optional<QList<platform::DirEntry>> entries = files.listDir(vaultFolder);
    if (!entries)
        return false;
    // The names FindFreeVaultNumber looks for: a whole vault file and the first encrypted piece.
    static const QRegularExpression vaultName(QStringLiteral("^([0-9]{1,18})\\.db(?:x\\.001)?$"));
    for (const platform::DirEntry& e : *entries) {
        if (e.isDir)
            continue;
        if (e.name.endsWith(PartSuffix)) {
            // Gone or not, it is no loss; one that stays is tried again at the next run.
            (void)files.deleteFile(vaultFolder + winpath::Sep + e.name);
            continue;
        }
        if (const QRegularExpressionMatch m = vaultName.match(e.name); m.hasMatch())
            m_taken.insert(m.captured(1).toLongLong());
    }
    m_scanned = true;
    return true;
}

void VaultIndex::skipTaken(qint64& number) const
{
    while (m_taken.contains(number))
        ++number;
}

} // namespace engine
