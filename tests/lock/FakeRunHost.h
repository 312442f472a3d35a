#pragma once

#include "engine/RunHost.h"
#include "store/ItemRow.h"

#include <QStringList>

// A main window as far as a run sees it: the rows, the busy state and the captions.
class FakeRunHost final : public engine::RunHost
{
public:
    store::ItemRows rows;
    int startCalls = 0;
    int endCalls = 0;
    bool busy = false;
    QString completedText;
    QStringList statusChanges; // "row:status"

    store::ItemRows runStarted() override
    {
        ++startCalls;
        busy = true;
        return rows;
    }
    void setRowStatus(int row, const QString& status) override
    {
        rows[row].status = status;
        statusChanges.append(QString::number(row) + u':' + status);
    }
    void runEnded(const QString& text) override
    {
        ++endCalls;
        busy = false;
        completedText = text;
    }
    QString processMenuCaption() const override { return QStringLiteral("&Process"); }
    QString ignoreFailedFilesCaption() const override
    {
        return QStringLiteral("Ignore &Failed Files While Unlocking");
    }
};
