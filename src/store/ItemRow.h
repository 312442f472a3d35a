#pragma once

#include <QList>
#include <QString>

namespace store {

// One row of the main list: a listed file, folder or drive. Status and kind hold translated texts.
struct ItemRow
{
    QString path;
    QString status;
    QString kind;
    bool checked = true;
    bool selected = false;
};

using ItemRows = QList<ItemRow>;

} // namespace store
