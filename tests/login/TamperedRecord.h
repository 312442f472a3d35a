#pragma once

#include "core/Secret128.h"

#include <QString>

// A Secret128 record of text with one character before the check changed, so that the check
// fails (a random salt could make a single change pass, one time in 4096).
inline QString tamperedRecord(const QString& text)
{
    const QString record = Secret128Yap(text);
    QString changed = record;
    for (const QChar c : QStringLiteral("!#%&*")) {
        changed[2] = c;
        if (!Secret128Duzgunmu(changed))
            break;
    }
    return changed;
}
