// Lists the English texts of the program that pass through Translate, one a line, or with a
// language file those that it does not translate yet, as "{text}" lines ready to be filled in.
//   translation-keys SOURCE_DIR [LANGUAGE_FILE]   (--wrappers lists the translating functions)

#include "TranslationKeys.h"

#include "core/TranslationTable.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    if (args.value(0) == u"--wrappers") {
        for (const QString& w : TranslationKeys::wrappers(args.value(1)))
            out << w << '\n';
        return 0;
    }
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: translation-keys SOURCE_DIR [LANGUAGE_FILE]\n";
        return 2;
    }
    QSet<QString> translated;
    if (args.size() > 1) {
        QStringList lines;
        QString error;
        if (!core::TranslationTable::readLines(args[1], &lines, &error)) {
            QTextStream(stderr) << args[1] << ": " << error << '\n';
            return 1;
        }
        for (const QString& line : lines) {
            if (line.startsWith(u'{') && line.indexOf(u'}') > 0)
                translated.insert(line.mid(1, line.indexOf(u'}') - 1));
        }
    }
    for (const TranslationKeys::Key& key : TranslationKeys::scan(args[0])) {
        if (args.size() > 1 && !translated.contains(key.text))
            out << '{' << key.text << "}\n";
        else if (args.size() == 1)
            out << key.text << '\n';
    }
    return 0;
}
