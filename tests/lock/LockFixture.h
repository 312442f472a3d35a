#pragma once

#include "FakeRunHost.h"
#include "store/ItemStore.h"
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
    // The store as the main window reads it at its creation.
    store::LoadedStore storedRows() const;
    // Reads the rows from the store again, as the main window does at its creation.
    void reloadRows();
    void lock();
    void unlock();
    // Unlocks as a user would, every row checked: when the run's message advises one of the ignore
    // toggles, on with it and again; then, as after a restart of the program (the toggles off),
    // once more when the store still shows a locked row. Empty when every unlock completed, else
    // what stopped the user (the message, or the failure the end handler shows).
    QString unlockAsUser();

    QString storeValue(const QString& subKey, const QString& name) const;
    bool storeValueExists(const QString& subKey, const QString& name) const;
    QStringList storeNames(const QString& subKey) const;
    bool storeKeyExists(const QString& subKey) const;
    // Every file the store holds as locked ("D:\Item\a.txt" -> its vault path): the file items and
    // the files of every folder record.
    QMap<QString, QString> recordedFiles() const;
    // True when the vault holds content for the vault file (the file, or its first encrypted piece).
    bool vaultHasContent(const QString& vaultFile) const;
    // True when the vault holds these bytes for the vault file (decrypted when it holds them so).
    bool vaultHolds(const QString& vaultFile, const QByteArray& bytes) const;

    // Every file below a host folder with its bytes ("relative path" -> content).
    static QMap<QString, QByteArray> snapshot(const QString& hostFolder);
    // The vault files of a drive (names in its vault folder).
    QStringList vaultFiles(char drive) const;
    // The names in a drive's vault folder that are vault files (whole, pieces), not part files.
    QStringList vaultFilesLeft(char drive) const;
};
