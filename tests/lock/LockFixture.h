#pragma once

#include "FakeRunHost.h"
#include "support/TestMachine.h"

#include <QMap>
#include <QString>

// A machine with a store and a fake main window, for driving lock and unlock runs directly.
class LockFixture
{
public:
    TestMachine machine;
    FakeRunHost host;

    // Puts an item on the list as adding it does: an empty store value and a checked, unlocked row.
    void addItem(const QString& path, bool folder);
    // Reads the rows from the store again, as the main window does at its creation.
    void reloadRows();
    void lock();
    void unlock();

    QString storeValue(const QString& subKey, const QString& name) const;
    bool storeValueExists(const QString& subKey, const QString& name) const;
    QStringList storeNames(const QString& subKey) const;
    bool storeKeyExists(const QString& subKey) const;

    // Every file below a host folder with its bytes ("relative path" -> content).
    static QMap<QString, QByteArray> snapshot(const QString& hostFolder);
    // The vault files of a drive (names in its vault folder).
    QStringList vaultFiles(char drive) const;
};
