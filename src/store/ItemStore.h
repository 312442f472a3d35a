#pragma once

#include "platform/Registry.h"
#include "store/ItemRow.h"

#include <QString>

#include <optional>

namespace store {

// Names of the item store's keys and values below the program's registry key.
namespace keys {
inline const QString Files = QStringLiteral("Files");
inline const QString Folders = QStringLiteral("Folders");
inline const QString DiskCheck = QStringLiteral("DiskCheck");
inline const QString LockCount = QStringLiteral("LockCount");
inline const QString DirCount = QStringLiteral("DirCount");
} // namespace keys

// The kind keywords, passed untranslated; rows hold their translations.
inline const QString KindFile = QStringLiteral("File");
inline const QString KindFolder = QStringLiteral("Folder");
inline const QString StatusLocked = QStringLiteral("LOCKED");
inline const QString StatusUnlocked = QStringLiteral("Unlocked");

struct LoadedStore
{
    qint64 lockCounter = 1;
    qint64 dirCounter = 1;
    ItemRows rows;
    // What could not be read, or a counter out of range (empty when the store loaded whole). The
    // rows then hold only what could be read, and nothing may be written on their strength.
    QString problem;
};

// The item store: the registry records of the user's list under the program's key.
class ItemStore
{
public:
    // Reads the counters at the registry object's current key (the program's key), then the rows:
    // every value of Files, then every value of Folders, in their stored order, all checked.
    static LoadedStore load(platform::Registry& registry, const QString& appKeyPath);

    // A counter text as a whole number; 1 when it is missing or not one. A whole number beyond 64
    // bits gives the nearest 64-bit limit (out of range, as it is), never a number that wrapped.
    static qint64 counterFromText(const QString& text);
    // The largest number a counter may reach: far beyond any real use, and far enough below the
    // 64-bit limit that counting on from it can never overflow.
    static constexpr qint64 CounterLimit = 1'000'000'000'000'000;
    // A counter that may be used: 0 to CounterLimit.
    static bool counterInRange(qint64 value) { return value >= 0 && value <= CounterLimit; }
    // "LockCount = <text> (0 to <limit>)": what is wrong with a counter out of range.
    static QString counterProblem(const QString& name, const QString& text);

    // The folder record number a Folders value names; empty for a value that names none (the empty
    // value of an unlocked item, or a damaged one).
    static std::optional<qint64> folderRecordNumber(const QString& value);
    // The key of a folder record below the program's key ("Folders\3").
    static QString folderRecordKey(qint64 record) { return keys::Folders + u'\\' + QString::number(record); }

    // Full key paths ("\Software\...\Files").
    static QString keyPath(const QString& appKeyPath, const QString& sub) { return appKeyPath + u'\\' + sub; }
    static QString folderRecordPath(const QString& appKeyPath, qint64 record);
};

// The rows' texts in the language of the run.
QString lockedText();
QString unlockedText();
QString fileKindText();
QString folderKindText();
bool isLocked(const ItemRow& row);
bool isUnlocked(const ItemRow& row);
bool isFolder(const ItemRow& row);

} // namespace store
