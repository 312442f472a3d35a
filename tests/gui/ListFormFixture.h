#pragma once

#include "list/TListForm.h"
#include "store/ItemModel.h"
#include "support/TestMachine.h"

#include <QAction>
#include <QStringList>

#include <memory>

// A fresh machine with the main window on it. The Windows folder lives on C:, so C: is the system
// drive. Store values written before window() are loaded by the window.
class ListFormFixture
{
public:
    ListFormFixture();
    ~ListFormFixture();

    TestMachine machine;

    core::AppState& state() const { return machine.state(); }
    ScriptedDialogs& dialogs() { return machine.dialogs(); }
    // Creates the window on first use.
    TListForm& window();
    store::ItemModel& model() { return *window().model(); }
    void trigger(const char* actionName);
    QAction* action(const char* actionName);

    // A store value under the program's key ("Files", "D:\a", "").
    void writeValue(const QString& key, const QString& name, const QString& data);
    bool valueExists(const QString& key, const QString& name);
    QStringList paths();
    QStringList kinds();
    QList<int> selectedRows();
    void selectRows(const QList<int>& rows);
    // Creates count empty files in a host folder.
    static void makeFiles(const QString& hostFolder, int count);

private:
    std::unique_ptr<TListForm> m_window;
};
