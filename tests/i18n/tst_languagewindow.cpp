// The language window: the sorted list with its flag pictures, the translators of the chosen
// language, FindEntry, and OK with its question, the stored choice and the restart.

#include "i18n/LanguageChoice.h"
#include "i18n/TTranslateForm.h"
#include "support/TestMachine.h"
#include "web/WebAddresses.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

// Tests TTranslateForm and FindEntry. Each test function gets a fresh TestMachine with its own
// folder, registry and scripted dialogs.
class TestLanguageWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void findEntry_data();
    void findEntry();
    void onlyEnglishWithoutFiles();
    void sortedEntriesAndLanguageInUse();
    void translators_data();
    void translators();
    void flagPictures_data();
    void flagPictures();
    void sameLanguageClosesWithoutAsking();
    void noKeepsTheWindowOpen();
    void yesStoresAndRestarts_data();
    void yesStoresAndRestarts();
    void escapeClosesWithoutStoring();
    void copyAndSelectAll();
    void contributeLink();

private:
    // Created in init and destroyed in cleanup. Files, stored settings and dialog answers
    // therefore never carry over from one test to the next.
    std::unique_ptr<TestMachine> m_machine;
    // Counts calls of the restart callback given to the window.
    int m_restarts = 0;
    // Records the addresses passed to the openUrl callback; nothing is really opened.
    QList<QUrl> m_opened;

    QString languages() const { return m_machine->root() + u"/Languages"_s; }
    void file(const QString& name, const QByteArray& content)
    {
        TestMachine::writeFile(languages() + u'/' + name, content);
    }
    // Loads the language of the run as start-up does (no Languages folder when there are no files).
    void loadLanguage(const QString& stored)
    {
        m_machine->state().translation.load(stored, languages(), 1033);
    }
    std::unique_ptr<TTranslateForm> window()
    {
        TTranslateForm::Options options;
        options.dpi = 96;
        // The callbacks replace the real restart and address opening with records that the tests
        // read back.
        options.restart = [this] { ++m_restarts; };
        options.openUrl = [this](const QUrl& url) {
            m_opened.append(url);
            return true;
        };
        return std::make_unique<TTranslateForm>(options);
    }
    QString storedLanguageFile() const
    {
        platform::Registry reg(m_machine->state().platform->registry);
        if (!reg.openKey(m_machine->state().AppKeyPath(), false) || !reg.valueExists(u"LanguageFile"_s))
            return u"<none>"_s;
        return reg.readString(u"LanguageFile"_s);
    }
    void languageFiles()
    {
        // German has two translators and a translation of "Language", which becomes the window
        // title. French has one translator. Klingon is an entry with no flag picture.
        file(u"German.lang.txt"_s, "{INFO:Translated By}Anna, Bernd\n{Language}Sprache\n");
        file(u"French.lang.txt"_s, "{INFO:Translated By}Claire\n");
        file(u"Klingon.lang.txt"_s, "{INFO:Translated By}Worf\n");
    }
};

void TestLanguageWindow::init()
{
    m_machine = std::make_unique<TestMachine>();
    m_restarts = 0;
    m_opened.clear();
}

void TestLanguageWindow::cleanup()
{
    m_machine.reset();
}

void TestLanguageWindow::findEntry_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    const QString key = u"INFO:Translated By"_s;
    // When no entry matches, FindEntry returns the key itself. The rows with no lines, a different
    // letter case or a blank before the brace all expect the key back.
    QTest::newRow("no lines") << QStringList() << key;
    QTest::newRow("no match") << QStringList{u"{Other}x"_s} << key;
    QTest::newRow("match keeps blanks") << QStringList{u"{INFO:Translated By} A , B "_s} << u" A , B "_s;
    // A matching entry with nothing after the brace gives an empty string, not the key, so the two
    // cases stay distinguishable.
    QTest::newRow("empty rest") << QStringList{u"{INFO:Translated By}"_s} << QString();
    QTest::newRow("first of two") << QStringList{u"{INFO:Translated By}A"_s, u"{INFO:Translated By}B"_s}
                                  << u"A"_s;
    QTest::newRow("letter case counts") << QStringList{u"{info:translated by}A"_s} << key;
    QTest::newRow("blank before the brace") << QStringList{u" {INFO:Translated By}A"_s} << key;
    QTest::newRow("rest after the first brace") << QStringList{u"{INFO:Translated By}A}B"_s} << u"A}B"_s;
}

void TestLanguageWindow::findEntry()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    QCOMPARE(FindEntry(u"INFO:Translated By"_s, lines), expected);
}

// With no language files, English is the only entry and both chosen and in use. OK then accepts
// without asking, stores nothing and does not restart.
void TestLanguageWindow::onlyEnglishWithoutFiles()
{
    loadLanguage(QString());
    auto form = window();
    QCOMPARE(form->entries(), QStringList{u"English"_s});
    QCOMPARE(form->selectedEntry(), u"English"_s);
    QCOMPARE(form->LanguageAtOpen(), u"English"_s);
    QCOMPARE(form->translatorLines(), QStringList{u"Brevlon"_s});
    QCOMPARE(form->windowTitle(), u"Language"_s);
    QCOMPARE(form->size(), QSize(622, 227));
    form->show();
    form->BitBtn1Click();
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(!form->isVisible());
    QVERIFY(m_machine->dialogs().shown().isEmpty());
    QCOMPARE(storedLanguageFile(), u"<none>"_s);
    QCOMPARE(m_restarts, 0);
}

void TestLanguageWindow::sortedEntriesAndLanguageInUse()
{
    languageFiles();
    file(u"ab.lang.txt"_s, "");
    loadLanguage(u"German.lang.txt"_s);
    auto form = window();
    // The empty file "ab" is still listed. It sorts before "English", so the order ignores letter
    // case; a plain code-unit order would put lowercase after uppercase.
    QCOMPARE(form->entries(), (QStringList{u"ab"_s, u"English"_s, u"French"_s, u"German"_s, u"Klingon"_s}));
    QCOMPARE(form->selectedEntry(), u"German"_s);
    QCOMPARE(form->LanguageAtOpen(), u"German"_s);
    // The credit text is split at commas, and each name is trimmed.
    QCOMPARE(form->translatorLines(), (QStringList{u"Anna"_s, u"Bernd"_s}));
    // The window's own texts come from the language in use.
    QCOMPARE(form->windowTitle(), u"Sprache"_s);
    form->selectEntry(u"French"_s);
    QCOMPARE(form->translatorLines(), QStringList{u"Claire"_s});
}

void TestLanguageWindow::translators_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    // The blanks and tab around the names, and the CR of the CRLF ending, are all trimmed away.
    QTest::newRow("names with blanks")
        << QByteArray("{INFO:Translated By}  Anna ,\tBernd  \r\n") << QStringList{u"Anna"_s, u"Bernd"_s};
    QTest::newRow("one name") << QByteArray("\xEF\xBB\xBF{INFO:Translated By}Zoë\n") << QStringList{u"Zoë"_s};
    // Without a credit line, the FindEntry fallback shows the key itself as the only line. A blank
    // before the brace has the same effect.
    QTest::newRow("no credit line") << QByteArray("{Yes}Ja\n") << QStringList{u"INFO:Translated By"_s};
    QTest::newRow("credit after a blank")
        << QByteArray(" {INFO:Translated By}Anna\n") << QStringList{u"INFO:Translated By"_s};
    // An empty credit gives no lines at all.
    QTest::newRow("empty credit") << QByteArray("{INFO:Translated By}\n") << QStringList();
}

void TestLanguageWindow::translators()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    file(u"Testish.lang.txt"_s, content);
    loadLanguage(u"Testish.lang.txt"_s);
    QCOMPARE(window()->translatorLines(), expected);
}

void TestLanguageWindow::flagPictures_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("picture");
    QTest::newRow("English") << u"English"_s << u"english"_s;
    QTest::newRow("German") << u"German"_s << u"de"_s;
    QTest::newRow("Vietnamese") << u"Vietnamese"_s << u"vi"_s;
    QTest::newRow("Klingon") << u"Klingon"_s << u"xx"_s;
    QTest::newRow("letter case counts") << u"german"_s << u"xx"_s;
}

void TestLanguageWindow::flagPictures()
{
    QFETCH(QString, entry);
    QFETCH(QString, picture);
    // flagName matches entry names with case counting: "german" falls back to "xx", like an
    // unknown language.
    QCOMPARE(i18n::LanguageChoice::flagName(entry), picture);
    auto form = window();
    const QPixmap pixmap = form->flagPicture(entry);
    QCOMPARE(pixmap.size(), QSize(16, 16));
    const QImage drawn = pixmap.toImage();
    const QImage unknown = form->flagPicture(u"Klingon"_s).toImage();
    // Every picture is 16×16, and it equals the unknown-language picture exactly when the name is
    // "xx". Any other name must have its own file in the resources.
    QCOMPARE(drawn == unknown, picture == u"xx");
    if (picture != u"xx")
        QVERIFY(QFile::exists(u":/flags/"_s + picture + u".png"_s));
}

void TestLanguageWindow::sameLanguageClosesWithoutAsking()
{
    languageFiles();
    loadLanguage(u"German.lang.txt"_s);
    auto form = window();
    form->show();
    form->selectEntry(u"French"_s);
    // OK compares the selection with the language at open, not with earlier selections. Going to
    // French and back to German asks nothing.
    form->selectEntry(u"German"_s);
    form->BitBtn1Click();
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(m_machine->dialogs().shown().isEmpty());
    QCOMPARE(storedLanguageFile(), u"<none>"_s);
    QCOMPARE(m_restarts, 0);
}

void TestLanguageWindow::noKeepsTheWindowOpen()
{
    languageFiles();
    loadLanguage(u"German.lang.txt"_s);
    auto form = window();
    form->show();
    form->selectEntry(u"French"_s);
    // Each click with the answer No asks again and keeps the window and selection. The count of
    // questions shown grows by one per round.
    for (int round = 1; round <= 2; ++round) {
        m_machine->dialogs().answerMessage(core::No);
        form->BitBtn1Click();
        QVERIFY(form->isVisible());
        QCOMPARE(form->selectedEntry(), u"French"_s);
        QCOMPARE(m_machine->dialogs().shown().size(), round);
    }
    const ScriptedDialogs::Shown asked = m_machine->dialogs().shown().constFirst();
    QCOMPARE(asked.text, u"Restart Application?"_s);
    QCOMPARE(asked.caption, u"Confirmation"_s);
    QCOMPARE(asked.icon, core::MsgIcon::Question);
    QCOMPARE(asked.buttons, core::Yes | core::No);
    QCOMPARE(asked.captions, (QStringList{u"Yes"_s, u"No"_s}));
    QCOMPARE(storedLanguageFile(), u"<none>"_s);
    QCOMPARE(m_restarts, 0);
}

void TestLanguageWindow::yesStoresAndRestarts_data()
{
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("English to French") << QString() << u"French"_s;
    QTest::newRow("German to English") << u"German.lang.txt"_s << u"English"_s;
    QTest::newRow("German to Klingon") << u"German.lang.txt"_s << u"Klingon"_s;
}

void TestLanguageWindow::yesStoresAndRestarts()
{
    QFETCH(QString, inUse);
    QFETCH(QString, chosen);
    languageFiles();
    loadLanguage(inUse);
    auto form = window();
    form->show();
    form->selectEntry(chosen);
    m_machine->dialogs().answerMessage(core::Yes);
    form->BitBtn1Click();
    // The stored name is always the entry plus ".lang.txt", even for English, for which no file
    // was written.
    QCOMPARE(storedLanguageFile(), chosen + u".lang.txt"_s);
    QCOMPARE(m_restarts, 1);
    QVERIFY(!form->isVisible());
}

void TestLanguageWindow::escapeClosesWithoutStoring()
{
    languageFiles();
    loadLanguage(QString());
    auto form = window();
    form->show();
    form->selectEntry(u"German"_s);
    // Escape in the memo rejects the dialog, with no question and nothing stored.
    QTest::keyClick(form->findChild<QPlainTextEdit*>(u"Memo1"_s), Qt::Key_Escape);
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QVERIFY(!form->isVisible());
    QCOMPARE(storedLanguageFile(), u"<none>"_s);
    QVERIFY(m_machine->dialogs().shown().isEmpty());
}

void TestLanguageWindow::copyAndSelectAll()
{
    languageFiles();
    loadLanguage(u"German.lang.txt"_s);
    auto form = window();
    form->findChild<QAction*>(u"SelectAll1"_s)->trigger();
    form->findChild<QAction*>(u"Copy1"_s)->trigger();
    // Select All and Copy act on the translator lines, which are joined by '\n'.
    QCOMPARE(QApplication::clipboard()->text(), u"Anna\nBernd"_s);
}

void TestLanguageWindow::contributeLink()
{
    loadLanguage(QString());
    auto form = window();
    auto* link = form->findChild<QLabel*>(u"LinkLabel1"_s);
    QVERIFY(link->text().contains(u"Contribute to Translation"_s));
    QCOMPARE(link->toolTip(), web::WebAddresses::translationPage().toString());
    // The link target "#" is not what is opened: the window passes translationPage to openUrl, as
    // the check after this shows.
    Q_EMIT link->linkActivated(u"#"_s);
    QCOMPARE(m_opened, QList<QUrl>{web::WebAddresses::translationPage()});
}

QTEST_MAIN(TestLanguageWindow)
#include "tst_languagewindow.moc"
