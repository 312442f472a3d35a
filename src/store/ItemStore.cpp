/*
 * Reads the item store from the registry and supplies the helpers its readers share. load first
 * reads the two counters, then opens Files and Folders in turn and turns each of their values into
 * a row. Every failure along the way goes into one problem text, and only the first one is kept.
 * Both the rows built here and the isLocked, isUnlocked and isFolder tests use the run's
 * translated texts, so the two agree.
 */
#include "store/ItemStore.h"

#include "core/Translation.h"

#include <QRegularExpression>

#include <limits>

namespace store {

QString lockedText()
{
    return Translate(StatusLocked);
}

QString unlockedText()
{
    return Translate(StatusUnlocked);
}

QString fileKindText()
{
    return Translate(KindFile);
}

QString folderKindText()
{
    return Translate(KindFolder);
}

// A row is locked only when its status equals the translated locked text exactly; any other status
// counts as neither locked here nor unlocked below.
bool isLocked(const ItemRow& row)
{
    return row.status == lockedText();
}

bool isUnlocked(const ItemRow& row)
{
    return row.status == unlockedText();
}

bool isFolder(const ItemRow& row)
{
    return row.kind == folderKindText();
}

qint64 ItemStore::counterFromText(const QString& text)
{
    bool ok = false;
    // toLongLong fails both for non-numbers and for whole numbers beyond 64 bits, and the pattern
    // below tells the two apart. "99999999999999999999" gives the 64-bit maximum,
    // "-99999999999999999999" gives the minimum, and "12a" gives 1.
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*([+-]?)[0-9]+\\s*$"));
    const QRegularExpressionMatch match = wholeNumber.match(text);
    if (!match.hasMatch())
        return 1;
    return match.captured(1) == u'-' ? std::numeric_limits<qint64>::min()
                                     : std::numeric_limits<qint64>::max();
}

QString ItemStore::counterProblem(const QString& name, const QString& text)
{
    return name + QStringLiteral(" = ") + text + QStringLiteral(" (0 to ") + QString::number(CounterLimit) +
           u')';
}

std::optional<qint64> ItemStore::folderRecordNumber(const QString& value)
{
    bool numeric = false;
    const qint64 record = value.toLongLong(&numeric);
    // Negative numbers are rejected along with non-numbers: "-3" and "" both give nullopt, while
    // "3" gives 3.
    return numeric && record >= 0 ? std::optional<qint64>(record) : std::nullopt;
}

QString ItemStore::folderRecordPath(const QString& appKeyPath, qint64 record)
{
    return keyPath(appKeyPath, folderRecordKey(record));
}

LoadedStore ItemStore::load(platform::Registry& registry, const QString& appKeyPath)
{
    LoadedStore loaded;
    // Keeps only the first problem, so a later read error never hides the one before it.
    const auto problem = [&](const QString& text) {
        if (loaded.problem.isEmpty())
            loaded.problem = text;
    };
    // A failed read records its error. A missing value gives 1. An out-of-range value is recorded
    // as a problem but still returned as it stands, so callers must check problem before using it.
    const auto counter = [&](const QString& name) -> qint64 {
        const platform::ReadResult<QString> text = registry.readTextAt(appKeyPath, name);
        if (text.isFailed())
            problem(text.errorText());
        if (!text.isFound())
            return 1;
        const qint64 value = counterFromText(text.value());
        // A value no run could count on from is reported, never used.
        if (!counterInRange(value))
            problem(counterProblem(name, text.value()));
        return value;
    };
    // The counters are read before loadKind opens the Files and Folders keys on the registry
    // object.
    loaded.lockCounter = counter(keys::LockCount);
    loaded.dirCounter = counter(keys::DirCount);

    const QString locked = lockedText();
    const QString unlocked = unlockedText();
    const auto loadKind = [&](const QString& key, const QString& kind) {
        const QString path = keyPath(appKeyPath, key);
        // A missing key is not a problem: the list simply has no items of that kind. Only a failed
        // status check is reported.
        const platform::ReadStatus exists = registry.keyStatus(path);
        if (exists == platform::ReadStatus::Failed)
            problem(registry.store().lastErrorText());
        // An openKey that returns false is passed over without recording a problem.
        if (exists != platform::ReadStatus::Found || !registry.openKey(path, false))
            return;
        const platform::ReadResult<QList<platform::RegValue>> values = registry.readValues();
        if (values.isFailed()) {
            problem(values.errorText());
            return;
        }
        loaded.rows.reserve(loaded.rows.size() + values.value().size());
        for (const platform::RegValue& v : values.value())
            loaded.rows.append({v.name, v.data.isEmpty() ? unlocked : locked, kind, true, false});
    };
    // Files are loaded first, so file rows always come before folder rows.
    loadKind(keys::Files, fileKindText());
    loadKind(keys::Folders, folderKindText());
    return loaded;
}

} // namespace store
