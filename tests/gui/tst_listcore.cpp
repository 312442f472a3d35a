// The main window's logic that needs no window: sizes, geometry rules, the menu gate, the error log
// and the restart files.

#include "core/ProgramRestart.h"
#include "list/AddItems.h"
#include "list/ButtonMenuGate.h"
#include "list/ErrorLogFile.h"
#include "list/ListCommands.h"
#include "list/WindowGeometry.h"
#include "store/ItemStore.h"
#include "support/TestMachine.h"

#include <QFile>
#include <QtTest>

class TestListCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatSize_data();
    void formatSize();
    void geometry_data();
    void geometry();
    void columnWidths();
    void menuGate();
    void checkedRows();
    void errorLogFlush();
    void errorLogKeptWhenUnwritable();
    void restartFiles();
    void restartScriptStartsTheProgram();
};

void TestListCore::formatSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
    QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
    QTest::newRow("1024") << qint64(1024) << QStringLiteral("1 KB");
    QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("1023 KB");
    QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1 MB");
    QTest::newRow("2^30-1") << (qint64(1) << 30) - 1 << QStringLiteral("1023 MB");
    QTest::newRow("2^30") << (qint64(1) << 30) << QStringLiteral("1 GB");
    QTest::newRow("2^40") << (qint64(1) << 40) << QStringLiteral("1 TB");
    QTest::newRow("2^50-1") << (qint64(1) << 50) - 1 << QStringLiteral("1023 TB");
    QTest::newRow("2^50") << (qint64(1) << 50) << QStringLiteral("1125899906842624");
}

void TestListCore::formatSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(list::AddItems::FormatSize(bytes), text);
}

void TestListCore::geometry_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("windowState");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<bool>("maximized");
    // A missing value reads as 0.
    QTest::newRow("first start") << QString() << QString() << QString() << QSize(1080, 835) << false;
    QTest::newRow("stored") << "800"
                            << "600"
                            << "Normal" << QSize(800, 600) << false;
    QTest::newRow("as wide as the screen") << "1920"
                                           << "1080" << QString() << QSize(1920, 1080) << false;
    QTest::newRow("wider than the screen") << "1921"
                                           << "600" << QString() << QSize(1080, 600) << false;
    QTest::newRow("height 0") << "800"
                              << "0" << QString() << QSize(800, 835) << false;
    QTest::newRow("taller than the screen") << "800"
                                            << "1081" << QString() << QSize(800, 835) << false;
    QTest::newRow("unreadable") << "wide"
                                << "x1" << QString() << QSize(1080, 835) << false;
    QTest::newRow("maximized") << "800"
                               << "600"
                               << "Maximized" << QSize(800, 600) << true;
    QTest::newRow("state case counts") << "800"
                                       << "600"
                                       << "maximized" << QSize(800, 600) << false;
}

void TestListCore::geometry()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, windowState);
    QFETCH(QSize, expected);
    QFETCH(bool, maximized);
    TestMachine machine;
    platform::IniFile& ini = *machine.state().SettingsIni;
    if (!width.isNull())
        ini.writeString(core::SettingsSection, QStringLiteral("Width"), width);
    if (!height.isNull())
        ini.writeString(core::SettingsSection, QStringLiteral("Height"), height);
    if (!windowState.isNull())
        ini.writeString(core::SettingsSection, QStringLiteral("WindowState"), windowState);
    const auto g = list::WindowGeometry::load(ini, QSize(1920, 1080));
    QCOMPARE(g.size, expected);
    QCOMPARE(g.maximized, maximized);
}

void TestListCore::columnWidths()
{
    TestMachine machine;
    platform::IniFile& ini = *machine.state().SettingsIni;
    QCOMPARE(list::WindowGeometry::columnWidth(ini, 0), std::nullopt);
    ini.writeString(core::SettingsSection, QStringLiteral("Column2"), QStringLiteral("wide"));
    QCOMPARE(list::WindowGeometry::columnWidth(ini, 1), std::optional<int>(100));
    list::WindowGeometry::storeColumnWidth(ini, 2, 333);
    QCOMPARE(ini.readString(core::SettingsSection, QStringLiteral("Column3")), QStringLiteral("333"));
}

void TestListCore::menuGate()
{
    list::ButtonMenuGate gate;
    int button = 0;
    int other = 0;
    int menu = 0;
    QVERIFY(gate.shouldOpen(&button, &menu, 1000));
    gate.closed(&button, &menu, 1000);
    // The click that closed the menu does not reopen it, and is forgotten then.
    QVERIFY(!gate.shouldOpen(&button, &menu, 1099));
    QVERIFY(gate.shouldOpen(&button, &menu, 1099));
    gate.closed(&button, &menu, 2000);
    QVERIFY(gate.shouldOpen(&button, &menu, 2100));
    gate.closed(&button, &menu, 3000);
    QVERIFY(gate.shouldOpen(&other, &menu, 3001));
    // The tick count wraps around.
    gate.closed(&button, &menu, 0xFFFFFFF0u);
    QVERIFY(!gate.shouldOpen(&button, &menu, 0x10u));
}

void TestListCore::checkedRows()
{
    TestMachine machine;
    const store::ItemRow unlockedChecked{QStringLiteral("D:\\a"), store::unlockedText(),
                                         store::fileKindText(), true};
    const store::ItemRow lockedUnchecked{QStringLiteral("D:\\b"), store::lockedText(), store::fileKindText(),
                                         false};
    QVERIFY(CheckedVeUnlockedItemVarMi({unlockedChecked, lockedUnchecked}));
    QVERIFY(!CheckedVeLockedItemVarMi({unlockedChecked, lockedUnchecked}));
    store::ItemRow lockedChecked = lockedUnchecked;
    lockedChecked.checked = true;
    QVERIFY(CheckedVeLockedItemVarMi({lockedChecked}));
    QVERIFY(!CheckedVeUnlockedItemVarMi({lockedChecked}));
    QVERIFY(!CheckedVeUnlockedItemVarMi({}));
}

void TestListCore::errorLogFlush()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    const QDateTime at(QDate(2026, 1, 2), QTime(13, 4, 5));
    const QString file = s.AppDataDir + QStringLiteral("2026-01-02 13-04-05.error");
    QCOMPARE(list::ErrorLogFile::fileName(s.AppDataDir, at), file);
    // Nothing to write: no file.
    QVERIFY(list::ErrorLogFile::flush(s.texts, s.AppDataDir, at));
    QVERIFY(!s.files().fileExists(file));
    s.texts.appendError(QStringLiteral("first"));
    s.texts.appendError(QStringLiteral("second"));
    QVERIFY(list::ErrorLogFile::flush(s.texts, s.AppDataDir, at));
    QCOMPARE(TestMachine::readFile(machine.host(file)), QByteArray("\rfirst\rsecond\r\n"));
    QVERIFY(s.texts.errorLog().isEmpty());
}

void TestListCore::errorLogKeptWhenUnwritable()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    s.texts.appendError(QStringLiteral("kept"));
    const QString missing = QStringLiteral("D:\\no such folder\\");
    QString error;
    QVERIFY(!list::ErrorLogFile::flush(s.texts, missing, QDateTime::currentDateTime(), &error));
    QVERIFY(!error.isEmpty());
    s.texts.appendError(QStringLiteral("later"));
    QCOMPARE(s.texts.errorLog(), QStringLiteral("\rkept\rlater"));
}

void TestListCore::restartFiles()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    // A program file on drive D: is named in the Windows form.
    const QString program = machine.driveHost('D') + QStringLiteral("/Murk vane/murkvane");
    QString error;
    QVERIFY2(core::ProgramRestart::writeFiles(s.AppDataDir, program, &error), qPrintable(error));
    QCOMPARE(TestMachine::readFile(machine.host(s.AppDataDir + QStringLiteral("start.bat"))),
             QByteArray("@ECHO OFF\r\n"
                        "ECHO This file was created automatically to restart the program.\r\n"
                        "ECHO It is safe to delete this file.\r\n"
                        "\"D:\\Murk vane\\murkvane\"\r\n"));
    const QByteArray script = TestMachine::readFile(machine.host(s.AppDataDir + QStringLiteral("start.sh")));
    QVERIFY2(script.endsWith("exec '" + program.toUtf8() + "'\n"), script.constData());
    // A name with a quote stays one argument.
    QVERIFY(core::ProgramRestart::scriptText(QStringLiteral("/a'b")).endsWith("exec '/a'\\''b'\n"));
    // Unwritable: the error comes back.
    s.AppDataDir = QStringLiteral("D:\\missing\\");
    QVERIFY(!core::ProgramRestart::writeFiles(s.AppDataDir, program, &error));
    QVERIFY(!error.isEmpty());
}

void TestListCore::restartScriptStartsTheProgram()
{
    TestMachine machine;
    core::AppState& s = machine.state();
    // A stand-in program that leaves a mark where it was started.
    const QString marker = machine.root() + QStringLiteral("/started");
    const QString program = machine.root() + QStringLiteral("/fake program");
    TestMachine::writeFile(program, "#!/bin/sh\npwd > '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QString error;
    QVERIFY2(core::ProgramRestart::writeFiles(s.AppDataDir, program, &error), qPrintable(error));
    QVERIFY(core::ProgramRestart::launch(s.AppDataDir));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker) && QFileInfo(marker).size() > 0, 10000);
    // It runs in the application folder.
    QCOMPARE(TestMachine::readFile(marker).trimmed(), s.files().nativePath(s.AppDataDir).chopped(1).toUtf8());
}

QTEST_MAIN(TestListCore)
#include "tst_listcore.moc"
