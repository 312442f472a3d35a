// The feedback sender against local servers (HTTPS with a self-signed certificate that only this
// test trusts, and plain HTTP), its rules (mark texts, e-mail pattern, form fields, reply), and the
// feedback window.

#include "LocalWebServer.h"

#include "core/SystemBeep.h"
#include "support/TestMachine.h"
#include "web/FeedbackMessage.h"
#include "web/FeedbackSender.h"
#include "web/TFeedbackForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using web::FeedbackMessage;
using web::FeedbackSender;

namespace {

QUrl endpoint(const char* scheme, quint16 port)
{
    return QUrl(QString::fromLatin1(scheme) + u"://127.0.0.1:"_s + QString::number(port) +
                u"/php/feedback.php"_s);
}

// A port on which nobody listens: the connection is refused.
quint16 closedPort()
{
    // The probe takes a free port and is destroyed on return, so nothing listens there afterwards
    // unless another socket takes the port in between.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The decoded fields of a form body, in order.
QList<QPair<QString, QString>> formFields(const QByteArray& body)
{
    // '+' becomes a space first because QUrlQuery does not read '+' as a space; a real plus
    // arrives as %2B and so survives this step. The encoded body is ASCII, so Latin-1 decoding
    // loses nothing.
    QByteArray spaced = body;
    spaced.replace('+', ' ');
    return QUrlQuery(QString::fromLatin1(spaced)).queryItems(QUrl::FullyDecoded);
}

} // namespace

class TestFeedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void emailPattern_data();
    void emailPattern();
    void feedbackText_data();
    void feedbackText();
    void formFieldsInOrder_data();
    void formFieldsInOrder();
    void replyRule_data();
    void replyRule();
    void urlsOfTheServer();

    void httpsReplyIsUsed();
    void httpsErrorStatusIsStillAReply();
    void refusedHttpsFallsBackOnce();
    void silentHttpsServerFallsBackOnce();
    void certificateErrorDoesNotFallBack();
    void bothFailGiveNoReply();

    void windowMarks();
    void windowBlankMessageNotSent();
    void windowInvalidEmail();
    void windowSendsAndCloses_data();
    void windowSendsAndCloses();
    void windowFailureKeepsText();
    void windowMessageLimit();

private:
    QTemporaryDir m_certDir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    // The connect and read time-outs are set to the same value, and the test's self-signed
    // certificate is added as an extra authority, so the local HTTPS server is accepted.
    FeedbackSender::Options trusting(int timeoutMs = 3000) const
    {
        FeedbackSender::Options options;
        options.connectTimeoutMs = options.readTimeoutMs = timeoutMs;
        options.extraCaCertificates = {m_certificate};
        return options;
    }
};

void TestFeedback::initTestCase()
{
    // Without openssl or TLS support the whole test case is skipped.
    if (QStandardPaths::findExecutable(u"openssl"_s).isEmpty())
        QSKIP("openssl is needed to make the test's certificate");
    if (!QSslSocket::supportsSsl())
        QSKIP("TLS is not available");
    QProcess openssl;
    openssl.setWorkingDirectory(m_certDir.path());
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s,
                                 u"key.pem"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                                 u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s});
    // Key generation gets up to 60 seconds.
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_certDir.filePath(u"cert.pem"_s));
    QCOMPARE(certificates.size(), 1);
    m_certificate = certificates.constFirst();
    QFile key(m_certDir.filePath(u"key.pem"_s));
    QVERIFY(key.open(QIODevice::ReadOnly));
    // The key type matches the rsa:2048 key made above.
    m_key = QSslKey(&key, QSsl::Rsa);
    QVERIFY(!m_key.isNull());
}

void TestFeedback::emailPattern_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");
    // The valid rows share one shape: an ASCII local part, one @, and a domain with at least one
    // full stop that ends in a letter or digit; no trailing character, not even a line break, is
    // allowed.
    QTest::newRow("plain") << u"anna@example.com"_s << true;
    QTest::newRow("dots, plus, hyphen, underscore") << u"a.b+c-d_e@mail-host.co.uk"_s << true;
    QTest::newRow("digits") << u"x1@h2.d3"_s << true;
    QTest::newRow("single letter domain end") << u"a@b.c"_s << true;
    QTest::newRow("no full stop after @") << u"anna@localhost"_s << false;
    QTest::newRow("ends in full stop") << u"anna@example.com."_s << false;
    QTest::newRow("ends in hyphen") << u"anna@example.com-"_s << false;
    QTest::newRow("nothing after the full stop") << u"anna@example."_s << false;
    QTest::newRow("no @") << u"anna.example.com"_s << false;
    QTest::newRow("two @") << u"a@b@example.com"_s << false;
    QTest::newRow("empty local part") << u"@example.com"_s << false;
    QTest::newRow("full stop right after @") << u"anna@.example.com"_s << false;
    QTest::newRow("blank inside") << u"an na@example.com"_s << false;
    QTest::newRow("non-ASCII letter") << u"jörg@example.com"_s << false;
    QTest::newRow("line break at the end") << u"anna@example.com\n"_s << false;
}

void TestFeedback::emailPattern()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    QCOMPARE(FeedbackMessage::emailValid(email), valid);
}

void TestFeedback::feedbackText_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<QString>("likeCaption");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no mark") << int(FeedbackMessage::Mark::None) << u"I like it!"_s << u"Nice"_s;
    QTest::newRow("like, English") << int(FeedbackMessage::Mark::Like) << u"I like it!"_s
                                   << u"I like it!\rNice"_s;
    QTest::newRow("like, German") << int(FeedbackMessage::Mark::Like) << u"Gefällt mir!"_s
                                  << u"I like it! (Gefällt mir!)\rNice"_s;
    QTest::newRow("dislike") << int(FeedbackMessage::Mark::Dislike) << u"I like it!"_s
                             << u"I dislike it!\rNice"_s;
}

void TestFeedback::feedbackText()
{
    QFETCH(int, mark);
    QFETCH(QString, likeCaption);
    QFETCH(QString, expected);
    // When the shown caption differs from the English text, the rows expect the English text
    // followed by the caption in parentheses; when they are equal, the English text alone.
    const QString like = FeedbackMessage::markText(u"I like it!"_s, likeCaption);
    const QString dislike = FeedbackMessage::markText(u"I dislike it!"_s, u"I dislike it!"_s);
    // The rows expect the blank-only lines to be dropped, leaving "Nice".
    const QString message = FeedbackMessage::message({u"  "_s, u"Nice"_s, u" \t"_s});
    // A mark's text comes first and is joined to the message by a single '\r'; with no mark the
    // message stands alone.
    QCOMPARE(FeedbackMessage::feedbackText(FeedbackMessage::Mark(mark), like, dislike, message), expected);
}

void TestFeedback::formFieldsInOrder_data()
{
    QTest::addColumn<QString>("email");
    QTest::newRow("with e-mail") << u"anna@example.com"_s;
    QTest::newRow("without e-mail") << QString();
}

void TestFeedback::formFieldsInOrder()
{
    QFETCH(QString, email);
    // The feedback holds &, ", =, %, a non-ASCII letter and both line-break forms, so the encoding
    // of each one is exercised.
    const QString feedback = u"I like it!\rGrüße & \"mehr\" = 100%\r\nzwei Zeilen"_s;
    const QByteArray body = FeedbackMessage::formBody(
        FeedbackMessage::fields(u"BREVLON - Murkvane"_s, u"9.4"_s, feedback, email));
    QList<QPair<QString, QString>> expected{{u"cmd"_s, u"feedback"_s},
                                            {u"appname"_s, u"BREVLON - Murkvane"_s},
                                            {u"version"_s, u"9.4"_s},
                                            {u"feedback"_s, feedback}};
    if (!email.isEmpty())
        expected.append({u"email"_s, email});
    // The fields are compared after decoding, in order, with email last and only when it is given.
    QCOMPARE(formFields(body), expected);
    // Without an e-mail the field is left out altogether rather than sent empty.
    QCOMPARE(body.contains("email="), !email.isEmpty());
    // The raw prefix checks the encoding itself: a space becomes '+', '!' becomes %21, '\r'
    // becomes %0D and ü becomes its UTF-8 bytes %C3%BC.
    QVERIFY(body.startsWith(
        "cmd=feedback&appname=BREVLON+-+Murkvane&version=9.4&feedback=I+like+it%21%0DGr%C3%BC"));
}

void TestFeedback::replyRule_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("confirmed");
    // Only the exact upper-case text OK confirms; white space around it is ignored, but anything
    // else, a blank inside included, is not.
    QTest::newRow("OK") << u"OK"_s << true;
    QTest::newRow("blanks around") << u"  OK  "_s << true;
    QTest::newRow("trailing line break") << u"OK\r\n"_s << true;
    QTest::newRow("tab and newline") << u"\tOK\n"_s << true;
    QTest::newRow("lower case") << u"ok"_s << false;
    QTest::newRow("more text") << u"OK more"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaced letters") << u"O K"_s << false;
}

void TestFeedback::replyRule()
{
    QFETCH(QString, reply);
    QFETCH(bool, confirmed);
    QCOMPARE(FeedbackMessage::replyConfirms(reply), confirmed);
}

void TestFeedback::urlsOfTheServer()
{
    QCOMPARE(FeedbackMessage::httpsUrl(u"www.example.org"_s),
             QUrl(u"https://www.example.org/php/feedback.php"_s));
    QCOMPARE(FeedbackMessage::httpUrl(u"www.example.org"_s),
             QUrl(u"http://www.example.org/php/feedback.php"_s));
}

void TestFeedback::httpsReplyIsUsed()
{
    LocalWebServer https(m_certificate, m_key);
    LocalWebServer http;
    // The reply carries blanks and a line break around OK and must still confirm.
    https.reply = "  OK\r\n";
    const QByteArray body = "cmd=feedback&appname=A&version=1&feedback=x";
    const FeedbackSender::Result result =
        FeedbackSender(trusting()).send(endpoint("https", https.port()), endpoint("http", http.port()), body);
    // A single attempt over HTTPS is enough, and the HTTP server sees nothing.
    QCOMPARE(result.attempts.size(), 1);
    QVERIFY(FeedbackMessage::replyConfirms(result.reply));
    QCOMPARE(https.requests.size(), 1);
    QCOMPARE(http.requests.size(), 0);
    const LocalWebServer::Request& request = https.requests.constFirst();
    QCOMPARE(request.method, "POST");
    QCOMPARE(request.path, "/php/feedback.php");
    // Header names are stored in lower case; the value is lowered too, so any spelling of close
    // passes.
    QCOMPARE(request.headers.value("connection").toLower(), "close");
    QCOMPARE(request.headers.value("content-type"), "application/x-www-form-urlencoded");
    QCOMPARE(request.body, body);
}

void TestFeedback::httpsErrorStatusIsStillAReply()
{
    LocalWebServer https(m_certificate, m_key);
    LocalWebServer http;
    // An error status with a body still counts as the server's answer: one attempt, the body as
    // reply and no fallback.
    https.status = "404 Not Found";
    https.reply = "Not here";
    const FeedbackSender::Result result =
        FeedbackSender(trusting())
            .send(endpoint("https", https.port()), endpoint("http", http.port()), "cmd=feedback");
    QCOMPARE(result.attempts.size(), 1);
    QCOMPARE(result.reply, u"Not here"_s);
    QCOMPARE(http.requests.size(), 0);
}

void TestFeedback::refusedHttpsFallsBackOnce()
{
    LocalWebServer http;
    const QByteArray body = "cmd=feedback&appname=A&version=1&feedback=refused";
    const FeedbackSender::Result result =
        FeedbackSender(trusting()).send(endpoint("https", closedPort()), endpoint("http", http.port()), body);
    // A refused HTTPS connection leads to exactly one more attempt, over HTTP, with the same body.
    QCOMPARE(result.attempts.size(), 2);
    QCOMPARE(result.attempts.constFirst().outcome, FeedbackSender::Outcome::Refused);
    QCOMPARE(http.requests.size(), 1);
    QCOMPARE(http.requests.constFirst().body, body);
    // The fallback request must not ask for the connection to be closed.
    QVERIFY(!http.requests.constFirst().headers.contains("connection") ||
            http.requests.constFirst().headers.value("connection").toLower() != "close");
    QVERIFY(FeedbackMessage::replyConfirms(result.reply));
}

void TestFeedback::silentHttpsServerFallsBackOnce()
{
    // Takes the connection but never answers the TLS handshake: a time-out before any encrypted
    // connection, so the server counts as unreachable over HTTPS.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    LocalWebServer http;
    const FeedbackSender::Result result =
        FeedbackSender(trusting(300))
            .send(endpoint("https", silent.serverPort()), endpoint("http", http.port()), "x=1");
    QCOMPARE(result.attempts.size(), 2);
    QCOMPARE(result.attempts.constFirst().outcome, FeedbackSender::Outcome::TimedOut);
    QCOMPARE(http.requests.size(), 1);
}

void TestFeedback::certificateErrorDoesNotFallBack()
{
    LocalWebServer https(m_certificate, m_key);
    LocalWebServer http;
    // Default options carry no extra authority, so the self-signed certificate is rejected: one
    // attempt ending in TlsError, no reply, and no fallback to HTTP.
    FeedbackSender::Options untrusting;
    const FeedbackSender::Result result =
        FeedbackSender(untrusting)
            .send(endpoint("https", https.port()), endpoint("http", http.port()), "x=1");
    QCOMPARE(result.attempts.size(), 1);
    QCOMPARE(result.attempts.constFirst().outcome, FeedbackSender::Outcome::TlsError);
    QVERIFY(result.reply.isEmpty());
    // The handshake fails, so the HTTPS server never receives a complete request.
    QCOMPARE(https.requests.size(), 0);
    QCOMPARE(http.requests.size(), 0);
}

void TestFeedback::bothFailGiveNoReply()
{
    const FeedbackSender::Result result =
        FeedbackSender(trusting())
            .send(endpoint("https", closedPort()), endpoint("http", closedPort()), "x=1");
    QCOMPARE(result.attempts.size(), 2);
    QVERIFY(result.reply.isEmpty());
}

void TestFeedback::windowMarks()
{
    TestMachine machine;
    TFeedbackForm form;
    using Mark = FeedbackMessage::Mark;
    // Clicks the named child widget, with the left button unless another one is given.
    const auto press = [&](const char* panel, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(form.findChild<QWidget*>(QString::fromLatin1(panel)), button);
    };
    QCOMPARE(form.mark(), Mark::None);
    // Panel1 chooses like; any part of the second panel chooses dislike and clears Panel1's chosen
    // mark; a right click changes nothing; a left click on the mark already chosen clears it
    // again.
    press("Panel1");
    QCOMPARE(form.mark(), Mark::Like);
    QVERIFY(form.findChild<QWidget*>(u"Panel1"_s)->property("chosen").toBool());
    press("Panel2Image");
    QCOMPARE(form.mark(), Mark::Dislike);
    QVERIFY(!form.findChild<QWidget*>(u"Panel1"_s)->property("chosen").toBool());
    press("Panel2", Qt::RightButton);
    QCOMPARE(form.mark(), Mark::Dislike);
    press("Panel2Caption");
    QCOMPARE(form.mark(), Mark::None);
    QCOMPARE(form.windowTitle(), u"Murkvane feedback"_s);
}

void TestFeedback::windowBlankMessageNotSent()
{
    TestMachine machine;
    LocalWebServer https(m_certificate, m_key);
    TFeedbackForm form;
    // Both URLs point at the HTTPS server's port; the blank message is refused before either is
    // used.
    form.setEndpoint(endpoint("https", https.port()), endpoint("http", https.port()), trusting());
    form.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"   \n \t\n  "_s);
    // A blank message gives only a beep: no request and no dialog.
    const int beeps = core::SystemBeep::count();
    form.BitBtn1Click();
    QCOMPARE(core::SystemBeep::count(), beeps + 1);
    QCOMPARE(https.requests.size(), 0);
    QVERIFY(machine.dialogs().shown().isEmpty());
}

void TestFeedback::windowInvalidEmail()
{
    TestMachine machine;
    LocalWebServer https(m_certificate, m_key);
    TFeedbackForm form;
    form.setEndpoint(endpoint("https", https.port()), endpoint("http", https.port()), trusting());
    form.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"Hello"_s);
    // The address is trimmed first and then fails the pattern, since there is no full stop after
    // the @.
    form.findChild<QLineEdit*>(u"Edit1"_s)->setText(u" anna@localhost "_s);
    form.BitBtn1Click();
    QCOMPARE(https.requests.size(), 0);
    QCOMPARE(machine.dialogs().shown().size(), 1);
    QCOMPARE(machine.dialogs().shown().constFirst().text, u"Invalid e-mail address!"_s);
    QCOMPARE(machine.dialogs().shown().constFirst().caption, u"Failure"_s);
    QCOMPARE(machine.dialogs().shown().constFirst().icon, core::MsgIcon::Error);
}

void TestFeedback::windowSendsAndCloses_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("like");
    QTest::newRow("no e-mail, no mark") << QString() << false;
    QTest::newRow("e-mail with blanks, like") << u"  anna@example.com "_s << true;
}

void TestFeedback::windowSendsAndCloses()
{
    QFETCH(QString, email);
    QFETCH(bool, like);
    TestMachine machine;
    LocalWebServer https(m_certificate, m_key);
    https.reply = "OK\n";
    TFeedbackForm form;
    form.show();
    form.setEndpoint(endpoint("https", https.port()), endpoint("http", https.port()), trusting());
    if (like)
        form.Image1MouseDown();
    // The blank lines and blanks at both ends are expected to disappear, and the inner line break
    // to be sent as "\r\n".
    form.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"\n  Works well.\nThanks  \n"_s);
    form.findChild<QLineEdit*>(u"Edit1"_s)->setText(email);
    form.BitBtn1Click();
    QCOMPARE(https.requests.size(), 1);
    const QList<QPair<QString, QString>> fields = formFields(https.requests.constFirst().body);
    QStringList names;
    for (const auto& field : fields)
        names.append(field.first);
    QStringList expectedNames{u"cmd"_s, u"appname"_s, u"version"_s, u"feedback"_s};
    if (!email.isEmpty())
        expectedNames.append(u"email"_s);
    QCOMPARE(names, expectedNames);
    QCOMPARE(fields.at(1).second, u"BREVLON - Murkvane"_s);
    QCOMPARE(fields.at(2).second, u"9.4"_s);
    QCOMPARE(fields.at(3).second, (like ? u"I like it!\r"_s : QString()) + u"Works well.\r\nThanks"_s);
    if (!email.isEmpty())
        QCOMPARE(fields.at(4).second, email.trimmed());
    // After a confirmed reply the success message is shown and the window is hidden.
    QCOMPARE(machine.dialogs().messages(), QStringList{u"Your feedback is received.\r\rThank you!"_s});
    QCOMPARE(machine.dialogs().shown().constFirst().caption, u"Success"_s);
    QVERIFY(!form.isVisible());
}

void TestFeedback::windowFailureKeepsText()
{
    TestMachine machine;
    LocalWebServer https(m_certificate, m_key);
    // "ok" in lower case fails the reply rule, so a server that answers still counts as a failure.
    https.reply = "ok";
    TFeedbackForm form;
    form.show();
    form.setEndpoint(endpoint("https", https.port()), endpoint("http", https.port()), trusting());
    form.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(u"Hello"_s);
    form.BitBtn1Click();
    QCOMPARE(
        machine.dialogs().messages(),
        QStringList{
            u"Something went wrong. Your feedback could not be delivered.\r\rPlease try again later."_s});
    QCOMPARE(machine.dialogs().shown().constFirst().caption, u"Failure"_s);
    // On failure the window stays open and keeps the text, so the user can try again.
    QVERIFY(form.isVisible());
    QCOMPARE(form.findChild<QPlainTextEdit*>(u"Memo1"_s)->toPlainText(), u"Hello"_s);
}

void TestFeedback::windowMessageLimit()
{
    TestMachine machine;
    TFeedbackForm form;
    auto* memo = form.findChild<QPlainTextEdit*>(u"Memo1"_s);
    // Text 50 characters longer than the limit is cut back to exactly MessageLimit characters.
    memo->setPlainText(QString(TFeedbackForm::MessageLimit + 50, u'x'));
    QCOMPARE(memo->toPlainText().size(), TFeedbackForm::MessageLimit);
    QCOMPARE(form.findChild<QLineEdit*>(u"Edit1"_s)->maxLength(), TFeedbackForm::EmailLimit);
}

QTEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
