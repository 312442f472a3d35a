#pragma once

#include <QSet>
#include <QString>

namespace platform {
class FileSystem;
}

namespace engine {

// One listing of a vault folder per run. It removes the part files that a run which died left there
// (a part file is never the only copy of anything), and it tells which vault numbers the folder's
// files take, so that finding a free number costs no look-up in the folder per file.
class VaultIndex
{
public:
    // Lists the folder; false (last error set) when it cannot be listed, and nothing is known of it.
    bool scan(platform::FileSystem& files, const QString& vaultFolder);
    bool scanned() const { return m_scanned; }
    // Advances number past every number that a vault file of the listing (n.db, n.dbx.001) takes.
    void skipTaken(qint64& number) const;

private:
    QSet<qint64> m_taken;
    bool m_scanned = false;
};

} // namespace engine
