// Stealth mode's hiding and showing (list/widgets/StealthHider) with the real Qt dialogs: a box
// keeps waiting for its answer, menus and tooltips close, a window that goes meanwhile is skipped,
// and a worker's question asked while hidden is answered once the program shows again.

#include "app/QtDialogs.h"
#include "core/GuiThread.h"
#include "list/widgets/StealthHider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <functional>

namespace {

QMessageBox* openBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

bool onScreen(QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isVisible() &&
           !w->testAttribute(Qt::WA_DontShowOnScreen);
}

void clickButton(QMessageBox* box, QMessageBox::StandardButton which)
{
    box->button(which)->click();
}

} // namespace

class TestStealth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boxKeepsWaitingForItsAnswer_data();
    void boxKeepsWaitingForItsAnswer();
    void menusAndTooltipsClose();
    void windowGoneWhileHidden();
    void workerQuestionWhileHidden();
};

void TestStealth::boxKeepsWaitingForItsAnswer_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << int(QMessageBox::Yes);
    QTest::newRow("No") << int(QMessageBox::No);
}

void TestStealth::boxKeepsWaitingForItsAnswer()
{
    QFETCH(int, answer);
    QMainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    list::StealthHider hider;
    app::QtDialogs dialogs;
    bool checked = false;
    // Runs inside the box's modal wait.
    QTimer::singleShot(0, this, [&] {
        // Whatever the checks find, the box gets its answer and the test goes on.
        const auto answerIt = qScopeGuard([&] {
            if (QMessageBox* open = openBox())
                clickButton(open, QMessageBox::StandardButton(answer));
        });
        QMessageBox* box = openBox();
        QVERIFY(box && QTest::qWaitForWindowExposed(box));
        hider.hideAll();
        QVERIFY(box->isVisible()); // still waiting
        QVERIFY(!onScreen(box));
        QVERIFY(!main.isVisible());
        QTest::qWait(50);
        hider.showAll();
        QVERIFY(onScreen(box));
        QVERIFY(main.isVisible() && main.isMinimized());
        QCOMPARE(QGuiApplication::modalWindow(), box->windowHandle());
        checked = true;
    });
    const int result = dialogs.messageBox(QStringLiteral("Sure?"), QStringLiteral("Confirmation"),
                                          core::MsgIcon::Question, core::Yes | core::No);
    QVERIFY(checked);
    QCOMPARE(result, answer == QMessageBox::Yes ? int(core::Yes) : int(core::No));
}

void TestStealth::menusAndTooltipsClose()
{
    QMainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(10, 10));
    QToolTip::showText(QPoint(20, 20), QStringLiteral("tip"), &main);
    QTRY_VERIFY(menu.isVisible() && QToolTip::isVisible());
    list::StealthHider hider;
    hider.hideAll();
    QVERIFY(!menu.isVisible());
    QVERIFY(!QToolTip::isVisible());
    // The tooltip's window deletes itself meanwhile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(50);
    hider.showAll();
    QVERIFY(!menu.isVisible());
    QVERIFY(main.isVisible());
    // The menu opens as usual afterwards.
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(onScreen(&menu));
    menu.close();
}

void TestStealth::windowGoneWhileHidden()
{
    QPointer<QDialog> dialog = new QDialog;
    QPointer<QMainWindow> main = new QMainWindow;
    dialog->show();
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    list::StealthHider hider;
    hider.hideAll();
    dialog->deleteLater();
    delete main;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dialog);
    hider.showAll(); // touches neither
    QVERIFY(!hider.active());
}

void TestStealth::workerQuestionWhileHidden()
{
    QMainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    list::StealthHider hider;
    hider.hideAll();
    app::QtDialogs dialogs;
    std::atomic<int> answer = 0;
    QThread* worker = QThread::create([&] {
        core::callOnGuiThread([&] {
            answer = dialogs.messageBox(QStringLiteral("Go on?"), QStringLiteral("Confirmation"),
                                        core::MsgIcon::Question, core::Yes | core::No);
        });
    });
    // The question's wait runs inside this test's waiting: the checks run from there.
    bool checked = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        QMessageBox* box = openBox();
        if (!box)
            return;
        poll.stop();
        const auto answerIt = qScopeGuard([&] {
            if (QMessageBox* open = openBox())
                clickButton(open, QMessageBox::Yes);
        });
        // Asked, but nothing comes on the screen while the program hides.
        QTest::qWait(50);
        QVERIFY(!onScreen(box));
        QCOMPARE(answer.load(), 0);
        hider.showAll();
        QVERIFY(QTest::qWaitFor([&] { return onScreen(box); }));
        checked = true;
    });
    poll.start();
    worker->start();
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
    delete worker;
    QVERIFY(checked);
    QCOMPARE(answer.load(), int(core::Yes));
}

QTEST_MAIN(TestStealth)
#include "tst_stealth.moc"
