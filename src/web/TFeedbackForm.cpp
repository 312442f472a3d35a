/*
 * Builds the non-modal feedback window: a like panel and a dislike panel that toggle a mark, a
 * message box held to MessageLimit characters, an optional e-mail field and a Send button. The
 * constructor lays out the widgets, then FormCreate fills in the translated texts and
 * setMark(None) paints both panels unchosen. Clicks on either panel reach eventFilter, which
 * toggles the mark through Image1MouseDown or Image2MouseDown and setMark, the only place m_mark
 * changes. BitBtn1Click checks the message and e-mail, builds the form body with FeedbackMessage,
 * posts it through a FeedbackSender that blocks until it is done, keeps the attempts in
 * m_lastResult, and closes the window only when the reply confirms receipt.
 */
#include "web/TFeedbackForm.h"

#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/SystemBeep.h"
#include "core/Translation.h"
#include "web/WebAddresses.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// English mark captions: FormCreate shows their translations, and BitBtn1Click passes both the
// English text and the shown caption to FeedbackMessage::markText.
const QString kLike = QStringLiteral("I like it!");
const QString kDislike = QStringLiteral("I dislike it!");
// Side of the square mark pixmap in pixels, used for both width and height.
constexpr int kImageSize = 32;

// Reads the literal as Latin-1 before translating it, so the English keys must stay within
// Latin-1.
QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

// Restores the cursor when the send is over, whichever way it ends.
class WaitCursor
{
public:
    // Pushes one busy cursor on Qt's override stack; the destructor pops exactly one, which is why
    // copies are deleted: a copy would pop a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// The endpoints default to the build's server; setEndpoint can replace them before Send.
// Qt::Window makes this a top-level window even when a parent is given.
TFeedbackForm::TFeedbackForm(QWidget* parent)
    : QWidget(parent, Qt::Window), m_httpsUrl(web::FeedbackMessage::httpsUrl(web::WebAddresses::server())),
      m_httpUrl(web::FeedbackMessage::httpUrl(web::WebAddresses::server()))
{
    setObjectName(QStringLiteral("feedback"));
    auto* layout = new QVBoxLayout(this);
    auto* marks = new QHBoxLayout;
    // markPanel fills the image and caption pointers through its out-parameters; eventFilter
    // compares against them, so they must be set before any click can arrive.
    m_likePanel =
        markPanel(QStringLiteral("Panel1"), QStringLiteral("face-smile-big"), &m_likeImage, &m_likeCaption);
    m_dislikePanel =
        markPanel(QStringLiteral("Panel2"), QStringLiteral("face-sad"), &m_dislikeImage, &m_dislikeCaption);
    marks->addWidget(m_likePanel);
    marks->addWidget(m_dislikePanel);
    layout->addLayout(marks);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("Label1"));
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("Label2"));
    m_prompt->setWordWrap(true);
    layout->addWidget(m_prompt);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setTabChangesFocus(true);
    // Every change, typing or pasting, passes through keepMessageWithinLimit.
    connect(m_memo, &QPlainTextEdit::textChanged, this, &TFeedbackForm::keepMessageWithinLimit);
    // Stretch factor 1 gives the message box all spare height.
    layout->addWidget(m_memo, 1);

    auto* emailRow = new QHBoxLayout;
    m_emailLabel = new QLabel(this);
    m_emailLabel->setObjectName(QStringLiteral("Label3"));
    m_email = new QLineEdit(this);
    m_email->setObjectName(QStringLiteral("Edit1"));
    m_email->setMaxLength(EmailLimit);
    // The buddy lets the label's mnemonic move focus to the e-mail field.
    m_emailLabel->setBuddy(m_email);
    emailRow->addWidget(m_emailLabel);
    emailRow->addWidget(m_email, 1);
    layout->addLayout(emailRow);
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("BitBtn1"));
    connect(m_send, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    layout->addWidget(m_send);

    resize(480, 440);
    // FormCreate sets text on the widgets, so it must run after all of them exist.
    FormCreate();
    setMark(web::FeedbackMessage::Mark::None);
}

TFeedbackForm* TFeedbackForm::open()
{
    // Owned by Qt from here: the window deletes itself when it closes.
    auto* form = new TFeedbackForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

// Builds a framed row of image and caption parented to the form and installs the form as event
// filter on the frame and both labels, so a left click on any of the three reaches eventFilter.
QFrame* TFeedbackForm::markPanel(const QString& name, const QString& iconName, QLabel** image,
                                 QLabel** caption)
{
    auto* panel = new QFrame(this);
    panel->setObjectName(name);
    panel->setAutoFillBackground(true);
    panel->setLineWidth(2);
    panel->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(panel);
    *image = new QLabel(panel);
    (*image)->setObjectName(name + QStringLiteral("Image"));
    (*image)->setPixmap(QIcon::fromTheme(iconName).pixmap(kImageSize, kImageSize));
    *caption = new QLabel(panel);
    (*caption)->setObjectName(name + QStringLiteral("Caption"));
    row->addWidget(*image);
    row->addWidget(*caption, 1);
    for (QWidget* w :
         {static_cast<QWidget*>(panel), static_cast<QWidget*>(*image), static_cast<QWidget*>(*caption)})
        w->installEventFilter(this);
    return panel;
}

// Only stores the values; they take effect on the next Send, because each send builds a new
// FeedbackSender from m_senderOptions.
void TFeedbackForm::setEndpoint(const QUrl& httpsUrl, const QUrl& httpUrl,
                                const web::FeedbackSender::Options& options)
{
    m_httpsUrl = httpsUrl;
    m_httpUrl = httpUrl;
    m_senderOptions = options;
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(core::state().ProductName + u' ' + tx("feedback"));
    m_likeCaption->setText(Translate(kLike));
    m_dislikeCaption->setText(Translate(kDislike));
    m_heading->setText(tx("We would really appreciate your feedback."));
    m_prompt->setText(tx("What did you like or dislike?"));
    m_emailLabel->setText(tx("Include my e-mail:"));
    m_send->setText(tx("Send"));
}

// Consumes only left-button presses on the six panel widgets, returning true so the labels do not
// handle them as well; everything else goes on to QWidget.
bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_likePanel || watched == m_likeImage || watched == m_likeCaption) {
            Image1MouseDown();
            return true;
        }
        if (watched == m_dislikePanel || watched == m_dislikeImage || watched == m_dislikeCaption) {
            Image2MouseDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFeedbackForm::keyPressEvent(QKeyEvent* event)
{
    // Esc in the send button, the message or the e-mail box closes the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // When the window came from open(), WA_DeleteOnClose also deletes it after closing.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFeedbackForm::Image1MouseDown()
{
    using Mark = web::FeedbackMessage::Mark;
    // Toggles: with Like chosen a click clears to None; otherwise it chooses Like, which also
    // unchooses Dislike because setMark repaints both panels.
    setMark(m_mark == Mark::Like ? Mark::None : Mark::Like);
}

void TFeedbackForm::Image2MouseDown()
{
    using Mark = web::FeedbackMessage::Mark;
    setMark(m_mark == Mark::Dislike ? Mark::None : Mark::Dislike);
}

// Repaints both panels on every change, so at most one ever looks chosen.
void TFeedbackForm::setMark(web::FeedbackMessage::Mark mark)
{
    m_mark = mark;
    paintPanel(m_likePanel, m_likeCaption, mark == web::FeedbackMessage::Mark::Like);
    paintPanel(m_dislikePanel, m_dislikeCaption, mark == web::FeedbackMessage::Mark::Dislike);
}

// The caption gets the same palette so its text takes the chosen text colour; "chosen" is also
// kept as a dynamic property readable from outside.
void TFeedbackForm::paintPanel(QFrame* panel, QLabel* caption, bool chosen)
{
    // Chosen: the highlight colours and a lowered bevel; else the button face and a raised one.
    QPalette p = panel->palette();
    // Colours come from the form's palette, not the panel's, so repeated toggles always start from
    // unmodified colours.
    p.setBrush(QPalette::Window, palette().brush(chosen ? QPalette::Highlight : QPalette::Button));
    p.setBrush(QPalette::WindowText,
               palette().brush(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(p);
    caption->setPalette(p);
    panel->setFrameStyle(QFrame::Panel | (chosen ? QFrame::Sunken : QFrame::Raised));
    panel->setProperty("chosen", chosen);
}

// Cuts the text back to MessageLimit characters; pasting 10 005 characters leaves the first 10
// 000.
void TFeedbackForm::keepMessageWithinLimit()
{
    const QString text = m_memo->toPlainText();
    if (text.size() <= MessageLimit)
        return;
    // Blocks textChanged so setPlainText does not call this method again.
    QSignalBlocker block(m_memo);
    m_memo->setPlainText(text.left(MessageLimit));
    // setPlainText moves the cursor away from the end, so it is put back there for typing to
    // continue.
    m_memo->moveCursor(QTextCursor::End);
}

void TFeedbackForm::BitBtn1Click()
{
    using web::FeedbackMessage;
    core::AppState& s = core::state();
    const QString likeText = FeedbackMessage::markText(kLike, m_likeCaption->text());
    const QString dislikeText = FeedbackMessage::markText(kDislike, m_dislikeCaption->text());
    // The memo is split into lines on '\n'; when FeedbackMessage::message yields an empty string,
    // nothing is sent: focus returns to the memo and the system beeps.
    const QString message = FeedbackMessage::message(m_memo->toPlainText().split(u'\n'));
    if (message.isEmpty()) {
        m_memo->setFocus();
        core::SystemBeep::beep();
        return;
    }
    const QString feedback = FeedbackMessage::feedbackText(m_mark, likeText, dislikeText, message);
    // The e-mail is optional: empty passes, but a non-empty address failing emailValid stops the
    // send with an error box and focus on the field.
    const QString email = FeedbackMessage::trimControls(m_email->text());
    if (!email.isEmpty() && !FeedbackMessage::emailValid(email)) {
        m_email->setFocus();
        s.dialogs->messageBox(tx("Invalid e-mail address!"), tx("Failure"), core::MsgIcon::Error, core::Ok);
        return;
    }
    const QByteArray body =
        FeedbackMessage::formBody(FeedbackMessage::fields(s.AppTitle, s.VersionText, feedback, email));
    {
        const WaitCursor wait;
        // m_lastResult is overwritten on every send, failed or not.
        m_lastResult = web::FeedbackSender(m_senderOptions).send(m_httpsUrl, m_httpUrl, body);
    }
    // Success is judged only by the reply text through replyConfirms, not by outcome or HTTP
    // status; on failure the window stays open with its text for another try.
    if (FeedbackMessage::replyConfirms(m_lastResult.reply)) {
        s.dialogs->messageBox(tx("Your feedback is received.") + QStringLiteral("\r\r") + tx("Thank you!"),
                              tx("Success"), core::MsgIcon::Information, core::Ok);
        close();
        return;
    }
    s.dialogs->messageBox(tx("Something went wrong.") + u' ' + tx("Your feedback could not be delivered.") +
                              QStringLiteral("\r\r") + tx("Please try again later."),
                          tx("Failure"), core::MsgIcon::Error, core::Ok);
}
