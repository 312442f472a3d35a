#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Collects from the program's sources every English text that reaches Translate: literals passed
// to Translate itself, and to every function (or lambda) that passes one of its parameters on to
// Translate or to another such function, found again and again until nothing new turns up. Named
// constants passed in their place are looked up by their definition. A text that reaches Translate
// by way of a variable carries the mark TranslateLater where it is written.
class TranslationKeys
{
public:
    struct Key
    {
        QString text;
        // "file:line" of every place that passes it.
        QStringList places;
    };

    // Scans the .cpp and .h files under a folder; keys in order of first appearance.
    static QList<Key> scan(const QString& sourceDir);
    // The translating functions found (name and parameter number), for a look at what the scan did.
    static QStringList wrappers(const QString& sourceDir);
};
