// Language files and LanguageCodes.csv come from a folder anyone may have written to: any bytes
// must load and translate without a fault, and a text the file does not translate comes back as it is.

#include "core/TranslationTable.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)core::TranslationTable::fileForLanguageId(bytes, 1031);

    static QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/Fuzz.lang.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    core::TranslationTable table;
    table.load(QStringLiteral("Fuzz.lang.txt"), dir.path(), 1033);
    for (const QString& text : table.translationLines().mid(0, 8)) {
        const QString key = text.section(u'}', 0, 0).mid(1);
        (void)table.translate(key);
    }
    const QString absent = QStringLiteral("\x01no such text\x02");
    if (!bytes.contains("no such text") && table.translate(absent) != absent)
        std::abort();
    return 0;
}
