/*
 * Runs the login window. The constructor builds the widgets and the tray menu. FormCreate, called
 * once the registry and the language are loaded, sets the texts, lets LoginPassword migrate and
 * guard the stored record, and picks one of four layouts. OK either sets up a first password or
 * starts a check on a worker thread, and its result comes back to passwordChecked on the GUI
 * thread. A match turns the box lime and opens the main window after kLoginWaitMs; a mismatch
 * drives m_timerWrongPassword through WrongPasswordShake's ticks. m_busy, m_check and m_pendingOk
 * decide what a further OK does, and every size is a 96 DPI design value passed through
 * ScaleDimension.
 */
#include "app/TAppForm.h"

#include "app/WrongPasswordShake.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/ReadOnlyRecords.h"
#include "core/Translation.h"
#include "list/TListForm.h"
#include "web/WebAddresses.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

using app::WrongPasswordShake;

namespace {
// Design sizes at 96 DPI.
constexpr int kDesignDpi = 96;
// kClientHeight is the height right after construction; applyLayout later sets kLoginHeight or
// kSetUpHeight, and only AutoLogin keeps this one.
constexpr int kClientWidth = 475;
constexpr int kClientHeight = 264;
constexpr int kLoginHeight = 182;
constexpr int kSetUpHeight = 235;
constexpr int kPictureWidth = 170;
constexpr int kPictureSize = 96;
constexpr int kRowHeight = 30;
constexpr int kLabelHeight = 22;
constexpr int kLinkRowHeight = 26;
constexpr int kSetUpLinkRowHeight = 12;
constexpr int kRightMargin = 20;
constexpr int kShowButtonWidth = 60;
constexpr int kOkButtonWidth = 90;
constexpr int kOkButtonHeight = 30;
constexpr int kTopMargin = 16;
constexpr int kBottomMargin = 14;
// How long the lime box stays on screen before GirisYap opens the main window.
constexpr int kLoginWaitMs = 250;
// A 1 ms single shot makes the automatic login run from the event loop after FormCreate has
// returned, not inside it.
constexpr int kAutoLoginMs = 1;
// Lime marks a matching password; red is the colour of the shake's first tick.
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kPictureColour(0x2b, 0x4f, 0x7a);

// An icon of the installed breeze theme, or the style's own when the theme is missing.
QIcon breezeIcon(const QString& relativePath, QStyle::StandardPixmap fallback)
{
    // locate gives an empty string when no generic data directory holds the file, which selects
    // the style's icon.
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("icons/breeze/") + relativePath);
    return file.isEmpty() ? QApplication::style()->standardIcon(fallback) : QIcon(file);
}

// Menu text for the Language, Send Feedback and About items: the translated word followed by
// "...".
QString withDots(const QString& word)
{
    return Translate(word) + QStringLiteral("...");
}

// The text is left empty because translateTexts fills it in once the language is loaded. The
// object name lets the item be found by name.
QAction* menuItem(QMenu* menu, const QString& name)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    return action;
}
} // namespace

// Delegates with default Options: dpi 0 and both callbacks empty, which the other constructor
// replaces.
TAppForm::TAppForm(QWidget* parent) : TAppForm(Options(), parent) {}

TAppForm::TAppForm(const Options& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_options(options)
{
    setObjectName(QStringLiteral("AppForm"));
    // A dpi of 0 or below takes the widget's logical DPI. At 120 DPI, for example,
    // ScaleDimension(475) gives 594.
    m_dpi = m_options.dpi > 0 ? m_options.dpi : logicalDpiX();
    // Empty callbacks are filled in here, so the rest of the class calls m_options.quit and
    // m_options.openUrl without checking them. A caller can pass its own.
    if (!m_options.quit)
        m_options.quit = [] { QCoreApplication::quit(); };
    if (!m_options.openUrl)
        m_options.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // AppTitle must already be in the shared state when the window is built.
    setWindowTitle(core::state().AppTitle);
    buildWindow();
    buildTray();
}

// Blocks until a running check ends. m_check is a child of this window, and Qt treats destroying a
// QThread that is still running as an error.
TAppForm::~TAppForm()
{
    // The check works on its own copies and ends within a fraction of a second.
    if (m_check)
        m_check->wait();
}

int TAppForm::ScaleDimension(int x) const
{
    // Rounds to the nearest pixel. At 120 DPI, 22 gives 27.5, which becomes 28; at 144 DPI, 30
    // gives 45.
    return qRound(double(x) * m_dpi / kDesignDpi);
}

// Built fresh on each call from the shared registry and key path, so callers see the record as it
// stands now. AppRegistry must be open before the first call.
app::LoginPassword TAppForm::password() const
{
    core::AppState& s = core::state();
    return app::LoginPassword(*s.AppRegistry, s.AppKeyPath());
}

// Builds one row holding a masked box and its Show button, and hands both widgets back through
// edit and show. Their object names are set by the caller.
QWidget* TAppForm::passwordRow(const QString& name, QLineEdit** edit, QPushButton** show)
{
    auto* row = new QWidget(this);
    row->setObjectName(name);
    row->setFixedHeight(ScaleDimension(kRowHeight));
    auto* layout = new QHBoxLayout(row);
    // The left margin starts at the shake's rest margin so the shake can move the box both ways,
    // between 16 and 24 at 96 DPI.
    layout->setContentsMargins(ScaleDimension(WrongPasswordShake::RestMargin), 0,
                               ScaleDimension(kRightMargin), 0);
    *edit = new QLineEdit(row);
    (*edit)->setEchoMode(QLineEdit::Password);
    *show = new QPushButton(row);
    (*show)->setAutoDefault(false);
    (*show)->setFixedWidth(ScaleDimension(kShowButtonWidth));
    layout->addWidget(*edit, 1);
    layout->addWidget(*show);

    // Held down, the button shows the text; released, the text is masked again.
    QLineEdit* box = *edit;
    connect(*show, &QPushButton::pressed, box, [box] { box->setEchoMode(QLineEdit::Normal); });
    connect(*show, &QPushButton::released, box, [box] { box->setEchoMode(QLineEdit::Password); });
    // Puts focus back in the box so typing can go on after a look at the text.
    connect(*show, &QPushButton::clicked, box, [box] { box->setFocus(); });
    // Enter in either box, the password or the confirmation, runs the same handling as the OK
    // button.
    connect(box, &QLineEdit::returnPressed, this, &TAppForm::ButtonOKClick);
    return row;
}

void TAppForm::buildWindow()
{
    // Two columns with no margins: the coloured picture panel on the left, and the fields and OK
    // on the right.
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* picture = new QWidget(this);
    picture->setObjectName(QStringLiteral("PanelPicture"));
    picture->setFixedWidth(ScaleDimension(kPictureWidth));
    picture->setAutoFillBackground(true);
    QPalette picturePalette = picture->palette();
    picturePalette.setColor(QPalette::Window, kPictureColour);
    picturePalette.setColor(QPalette::WindowText, Qt::white);
    picture->setPalette(picturePalette);
    auto* pictureLayout = new QVBoxLayout(picture);
    auto* image = new QLabel(picture);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAlignment(Qt::AlignCenter);
    const int imageSize = ScaleDimension(kPictureSize);
    // Scaled to the DPI; without the breeze theme the style's closed-folder icon is drawn instead.
    image->setPixmap(breezeIcon(QStringLiteral("places/96/folder-locked.svg"), QStyle::SP_DirClosedIcon)
                         .pixmap(imageSize, imageSize));
    auto* productName = new QLabel(core::state().ProductName, picture);
    productName->setObjectName(QStringLiteral("LabelProduct"));
    productName->setAlignment(Qt::AlignCenter);
    QFont nameFont = productName->font();
    nameFont.setBold(true);
    // The product name is shown bold at one and a half times the default point size.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    productName->setFont(nameFont);
    pictureLayout->addStretch(1);
    pictureLayout->addWidget(image);
    pictureLayout->addWidget(productName);
    pictureLayout->addStretch(1);
    root->addWidget(picture);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, ScaleDimension(kTopMargin), 0, ScaleDimension(kBottomMargin));
    right->setSpacing(0);
    root->addLayout(right, 1);

    // Every label is indented by the rest margin so it lines up with the password box when it is
    // not shaking.
    const auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setFixedHeight(ScaleDimension(kLabelHeight));
        l->setContentsMargins(ScaleDimension(WrongPasswordShake::RestMargin), 0, 0, 0);
        return l;
    };
    m_labelPassword = label(QStringLiteral("LabelPassword"));
    QFont bold = m_labelPassword->font();
    bold.setBold(true);
    m_labelPassword->setFont(bold);
    m_panelPassword = passwordRow(QStringLiteral("PanelPassword"), &m_editPassword, &m_buttonShow1);
    m_editPassword->setObjectName(QStringLiteral("EditPassword"));
    m_buttonShow1->setObjectName(QStringLiteral("ButtonShow1"));
    m_labelConfirm = label(QStringLiteral("LabelConfirm"));
    m_panelConfirm = passwordRow(QStringLiteral("PanelConfirm"), &m_editConfirm, &m_buttonShow2);
    m_editConfirm->setObjectName(QStringLiteral("EditConfirm"));
    m_buttonShow2->setObjectName(QStringLiteral("ButtonShow2"));
    // Saved before any colour change. setBoxColour and the shake's Normal tick both start from it,
    // so the box returns to its theme colours, not to red or lime.
    m_normalPalette = m_editPassword->palette();

    m_panelLink = new QWidget(this);
    m_panelLink->setObjectName(QStringLiteral("PanelLink"));
    m_panelLink->setFixedHeight(ScaleDimension(kLinkRowHeight));
    auto* linkLayout = new QHBoxLayout(m_panelLink);
    linkLayout->setContentsMargins(0, 0, ScaleDimension(kRightMargin), 0);
    m_linkForgot = new QLabel(m_panelLink);
    m_linkForgot->setObjectName(QStringLiteral("LinkForgotPassword"));
    // Rich text turns the "Forgot Password?" anchor into a link. The Unavailable layout switches
    // this label to plain text.
    m_linkForgot->setTextFormat(Qt::RichText);
    m_linkForgot->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    linkLayout->addStretch(1);
    linkLayout->addWidget(m_linkForgot);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, ScaleDimension(kRightMargin), 0);
    m_buttonOK = new QPushButton(this);
    m_buttonOK->setObjectName(QStringLiteral("ButtonOK"));
    m_buttonOK->setDefault(true);
    m_buttonOK->setFixedSize(ScaleDimension(kOkButtonWidth), ScaleDimension(kOkButtonHeight));
    connect(m_buttonOK, &QPushButton::clicked, this, &TAppForm::ButtonOKClick);
    buttons->addStretch(1);
    buttons->addWidget(m_buttonOK);

    right->addWidget(m_labelPassword);
    right->addWidget(m_panelPassword);
    right->addWidget(m_labelConfirm);
    right->addWidget(m_panelConfirm);
    right->addWidget(m_panelLink);
    // The stretch keeps the OK row at the bottom margin whichever rows are hidden.
    right->addStretch(1);
    right->addLayout(buttons);

    m_timerWrongPassword = new QTimer(this);
    m_timerWrongPassword->setObjectName(QStringLiteral("TimerWrongPassword"));
    // Repeats at the interval from Options (10 ms by default) until a tick reports that it is the
    // last.
    m_timerWrongPassword->setInterval(m_options.shakeIntervalMs);
    connect(m_timerWrongPassword, &QTimer::timeout, this, &TAppForm::TimerWrongPasswordTimer);
    m_timerAutoLogin = new QTimer(this);
    m_timerAutoLogin->setObjectName(QStringLiteral("TimerAutoLogin"));
    m_timerAutoLogin->setSingleShot(true);
    m_timerAutoLogin->setInterval(kAutoLoginMs);
    connect(m_timerAutoLogin, &QTimer::timeout, this, &TAppForm::TimerAutoLoginTimer);

    // Provisional size; applyLayout resizes the window once the layout is known.
    setClientHeight(kClientHeight);
}

void TAppForm::buildTray()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupMenu1"));
    OnlineHelp1 = menuItem(m_trayMenu, QStringLiteral("OnlineHelp1"));
    Language1 = menuItem(m_trayMenu, QStringLiteral("Language1"));
    SendFeedback1 = menuItem(m_trayMenu, QStringLiteral("SendFeedback1"));
    About1 = menuItem(m_trayMenu, QStringLiteral("About1"));
    m_trayMenu->addSeparator();
    Exit1 = menuItem(m_trayMenu, QStringLiteral("Exit1"));
    connect(OnlineHelp1, &QAction::triggered, this, &TAppForm::OnlineHelp1Click);
    // Language and Send Feedback only emit signals; whoever connects to them opens the window.
    connect(Language1, &QAction::triggered, this, &TAppForm::languageWindowRequested);
    connect(SendFeedback1, &QAction::triggered, this, &TAppForm::feedbackWindowRequested);
    connect(About1, &QAction::triggered, this, &TAppForm::About1Click);
    connect(Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    const QIcon icon = breezeIcon(QStringLiteral("places/64/folder-locked.svg"), QStyle::SP_DirClosedIcon);
    m_trayIcon->setIcon(icon);
    setWindowIcon(icon);
    m_trayIcon->setToolTip(core::state().AppTitle);
    m_trayIcon->setContextMenu(m_trayMenu);
    // Only a plain click (Trigger) acts here. A double click or a context click is ignored, and
    // the menu is left to Qt.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger)
            return;
        // A click brings the application back from the minimised state.
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Restores every visible minimised top-level window, not only this one. Hidden windows,
        // such as this form after login, stay hidden.
        for (QWidget* window : windows) {
            if (window->isVisible() && window->isMinimized())
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
    });
    // Shown from construction on; only setStealth hides it again.
    m_trayIcon->show();
}

void TAppForm::FormCreate()
{
    // translateTexts needs the loaded language and password() needs the open registry, so
    // FormCreate may only run after both.
    translateTexts();
    core::AppState& s = core::state();
    app::LoginPassword stored = password();
    // Retired values are migrated before the guard looks at the stored password.
    stored.migrateRetiredValues();
    stored.guardStoredPassword();
    // A password record read as missing is no reason to set up a new one when other records of
    // the same store could not be read.
    if (!stored.readError().isEmpty())
        core::ReadOnlyRecords::mark(s, stored.readError());
    // layout() is asked whether records may be written, and its own reads can add a read error, so
    // the mark is repeated after it.
    m_layout = stored.layout(!s.recordsReadOnly());
    if (!stored.readError().isEmpty())
        core::ReadOnlyRecords::mark(s, stored.readError());
    // Applied once per FormCreate; the link connection below is unique, so it would also hold for
    // a second call.
    applyLayout();
}

void TAppForm::translateTexts()
{
    // Kept out of construction so the texts follow the language loaded at start. The link text is
    // set in applyLayout because it depends on the layout.
    m_labelPassword->setText(Translate(QStringLiteral("Password:")));
    m_labelConfirm->setText(Translate(QStringLiteral("Confirm Password:")));
    m_buttonShow1->setText(Translate(QStringLiteral("Show")));
    m_buttonShow2->setText(Translate(QStringLiteral("Show")));
    m_buttonOK->setText(Translate(QStringLiteral("OK")));
    OnlineHelp1->setText(Translate(QStringLiteral("Online Help")));
    Language1->setText(withDots(QStringLiteral("Language")));
    SendFeedback1->setText(withDots(QStringLiteral("Send Feedback")));
    About1->setText(withDots(QStringLiteral("About")));
    Exit1->setText(Translate(QStringLiteral("Exit")));
}

void TAppForm::setClientHeight(int designHeight)
{
    // At 96 DPI, for example, the Login layout gives 475 by 182 pixels. The window is then centred
    // on the usable area of its screen; with no screen, the position is left as it is.
    setFixedSize(ScaleDimension(kClientWidth), ScaleDimension(designHeight));
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void TAppForm::applyLayout()
{
    switch (m_layout) {
    case app::LoginLayout::Login: {
        // The tooltip is set only when a time of the last change is known.
        if (const std::optional<QDateTime> changed = password().lastChange())
            m_linkForgot->setToolTip(app::LoginPassword::lastChangeText(*changed));
        m_labelConfirm->hide();
        m_panelConfirm->hide();
        // The translation is HTML-escaped before it goes into the anchor, so a "&" or "<" in it
        // shows as text.
        m_linkForgot->setText(QStringLiteral("<a href=\"forgot\" style=\"color:#0000ff;\">%1</a>")
                                  .arg(Translate(QStringLiteral("Forgot Password?")).toHtmlEscaped()));
        m_linkForgot->setCursor(Qt::PointingHandCursor);
        // UniqueConnection keeps a second applyLayout from making one click emit
        // forgotPasswordRequested twice.
        connect(m_linkForgot, &QLabel::linkActivated, this, &TAppForm::forgotPasswordRequested,
                Qt::UniqueConnection);
        setClientHeight(kLoginHeight);
        break;
    }
    case app::LoginLayout::AutoLogin:
        // AutoLogin keeps the construction height and lets the timer open the main window.
        m_timerAutoLogin->start();
        break;
    case app::LoginLayout::SetUp:
        // SetUp keeps the confirm row visible and shrinks the link row, which holds no link in
        // this layout.
        m_panelLink->setFixedHeight(ScaleDimension(kSetUpLinkRowHeight));
        setClientHeight(kSetUpHeight);
        break;
    case app::LoginLayout::Unavailable:
        // Nothing to check a password against, and no new one is set up over unread records.
        m_labelConfirm->hide();
        m_panelConfirm->hide();
        // The box, Show and OK are disabled; the second Show button needs nothing because its row
        // is hidden.
        m_editPassword->setEnabled(false);
        m_buttonShow1->setEnabled(false);
        m_buttonOK->setEnabled(false);
        m_linkForgot->setTextFormat(Qt::PlainText);
        m_linkForgot->setWordWrap(true);
        m_linkForgot->setText(core::ReadOnlyRecords::passwordUnreadable());
        setClientHeight(kLoginHeight);
        break;
    }
}

void TAppForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The password box takes focus each time the window is shown.
    m_editPassword->setFocus();
}

void TAppForm::ButtonOKClick()
{
    if (m_check) {
        // Pressed again while the check runs: this text is checked next, and a wrong one shakes
        // the box again from its first step.
        m_pendingOk = m_editPassword->text();
        return;
    }
    // m_busy also holds after a match during the wait before login, and after a set-up login, so
    // OK does nothing then.
    if (m_busy || m_layout == app::LoginLayout::Unavailable)
        return;
    core::AppState& s = core::state();
    app::LoginPassword stored = password();
    // The record is read when OK is pressed: a failed read is reported, a missing record leads to
    // first set-up, and a found one is checked.
    const platform::ReadResult<QString> record = stored.storedRecord();
    if (record.isFailed()) {
        tellRecordUnreadable(record.errorText());
        return;
    }
    if (record.isAbsent()) {
        // The main window opens only when records may be written and setUp accepts the two texts;
        // otherwise the window stays as it is.
        if (!s.recordsReadOnly() && stored.setUp(m_editPassword->text(), m_editConfirm->text(), *s.dialogs)) {
            m_busy = true;
            GirisYap();
        }
        return;
    }
    startCheck(m_editPassword->text());
}

void TAppForm::tellRecordUnreadable(const QString& error)
{
    // With no dialogs object, nothing is shown. The "\r" puts the error on its own line.
    if (core::Dialogs* dialogs = core::state().dialogs)
        dialogs->messageBox(core::ReadOnlyRecords::passwordUnreadable() + u'\r' + error,
                            Translate(QStringLiteral("ERROR")), core::MsgIcon::Error, core::Ok);
}

void TAppForm::startCheck(const QString& typed)
{
    // The record as it stands now; the slow part runs off the GUI thread so the window keeps painting.
    const platform::ReadResult<QString> stored = password().storedRecord();
    // Anything but a found record, including one removed since OK was pressed, is reported as
    // unreadable.
    if (!stored.isFound()) {
        tellRecordUnreadable(stored.errorText());
        return;
    }
    const QString record = stored.value();
    m_busy = true;
    // The shared result outlives both the lambda and the thread. The record and the typed text are
    // captured by value, so the worker only touches its own copies.
    auto result = std::make_shared<app::PasswordCheck>();
    m_check =
        QThread::create([record, typed, result] { *result = app::LoginPassword::check(record, typed); });
    m_check->setParent(this);
    m_check->setObjectName(QStringLiteral("PasswordCheck"));
    // finished comes from the worker while this window lives on the GUI thread, so the handler
    // runs queued on the GUI thread. deleteLater is used because the thread object is still
    // emitting.
    connect(m_check, &QThread::finished, this, [this, result] {
        m_check->deleteLater();
        m_check = nullptr;
        passwordChecked(*result);
    });
    m_check->start();
    // A thread that could not start is neither running nor finished; it is reported as a Threads
    // failure. A check that finished very fast is isFinished and still answers through finished.
    if (!m_check->isRunning() && !m_check->isFinished()) {
        // No thread for the check: say so, instead of waiting for an answer that never comes.
        delete m_check;
        m_check = nullptr;
        passwordChecked({false, {}, app::PasswordHash::Failure::Threads});
    }
}

void TAppForm::reportCheckFailure(app::PasswordHash::Failure failure)
{
    QString text = Translate(QStringLiteral("The password could not be checked.")) + QStringLiteral("\r\r");
    // Memory gets its own sentence; any other failure is worded as a thread that could not be
    // started.
    text += failure == app::PasswordHash::Failure::Memory
                ? Translate(QStringLiteral("There is not enough free memory for the check."))
                : Translate(QStringLiteral("The program could not start a thread for the check."));
    text += u' ' + Translate(QStringLiteral("Close other programs and try again."));
    if (core::Dialogs* dialogs = core::state().dialogs)
        dialogs->messageBox(text, Translate(QStringLiteral("ERROR")), core::MsgIcon::Error, core::Ok);
}

void TAppForm::passwordChecked(const app::PasswordCheck& result)
{
    std::optional<QString> next;
    // The queued text is taken out and cleared first, so a check started below begins with nothing
    // pending. On a failure or a match the taken text is dropped.
    std::swap(next, m_pendingOk);
    if (result.failure != app::PasswordHash::Failure::None) {
        // No answer about the password: not a wrong one, so no shake.
        m_busy = false;
        reportCheckFailure(result.failure);
        m_editPassword->selectAll();
        m_editPassword->setFocus();
        return;
    }
    // m_busy stays true on a match, so OK is ignored during the kLoginWaitMs before GirisYap.
    if (result.matches) {
        // A password that was kept in plain is kept as its hash from now on.
        if (!result.rehashedRecord.isEmpty())
            password().writeRecord(result.rehashedRecord);
        setBoxColour(kLime);
        // Repaints at once so the lime colour is drawn before the wait.
        repaint();
        QTimer::singleShot(kLoginWaitMs, this, &TAppForm::GirisYap);
        return;
    }
    m_busy = false;
    // Restarts at the first, red tick even when a shake is still running.
    ShakeStep = 1;
    m_timerWrongPassword->start();
    m_editPassword->selectAll();
    m_editPassword->setFocus();
    // The queued text is checked after the shake has started, so a second wrong password shakes
    // the box again from step 1.
    if (next)
        startCheck(*next);
}

void TAppForm::setPasswordMargin(int designMargin)
{
    // Only the left margin moves. The box takes the remaining width, so its left edge moves while
    // the Show button stays put.
    QMargins margins = m_panelPassword->layout()->contentsMargins();
    margins.setLeft(ScaleDimension(designMargin));
    m_panelPassword->layout()->setContentsMargins(margins);
}

void TAppForm::setBoxColour(const QColor& colour)
{
    // Built from the saved palette, so every other role keeps the theme's colour.
    QPalette palette = m_normalPalette;
    palette.setColor(QPalette::Base, colour);
    m_editPassword->setPalette(palette);
}

void TAppForm::TimerWrongPasswordTimer()
{
    // At step 1 the box turns red at margin 18. Steps 2 to 14 move only the margin. Step 15
    // restores the colours and margin 20, then stops the timer: 15 ticks, about 150 ms at 10 ms.
    const WrongPasswordShake::Tick tick = WrongPasswordShake::tick(ShakeStep);
    if (tick.colour == WrongPasswordShake::Colour::Red)
        setBoxColour(kRed);
    else if (tick.colour == WrongPasswordShake::Colour::Normal)
        m_editPassword->setPalette(m_normalPalette);
    setPasswordMargin(tick.margin);
    if (tick.last)
        m_timerWrongPassword->stop();
    ++ShakeStep;
}

void TAppForm::TimerAutoLoginTimer()
{
    // Stopped by hand as well as single shot; the main window then opens from the event loop.
    m_timerAutoLogin->stop();
    GirisYap();
}

void TAppForm::GirisYap()
{
    // The main window is created once; a later call, from the automatic login or from the delayed
    // login after a match, does nothing.
    if (m_mainForm)
        return;
    // Owned through unique_ptr, not by a Qt parent, so it lives exactly as long as this form.
    m_mainForm = std::make_unique<TListForm>();
    connect(m_mainForm.get(), &TListForm::changeLoginPasswordRequested, this,
            &TAppForm::ChangeLoginPassword1Click);
    connect(m_mainForm.get(), &TListForm::stealthModeChanged, this, &TAppForm::setStealth);
    m_mainForm->show();
    // The login window stays alive but hidden, carrying the tray icon and its menu.
    hide();
}

void TAppForm::ChangeLoginPassword1Click()
{
    // Dereferences the dialogs object, so it must be set before the menu is used.
    password().change(*core::state().dialogs);
}

void TAppForm::OnlineHelp1Click()
{
    // A browser that cannot be started is no matter for a message.
    m_options.openUrl(web::WebAddresses::onlineHelp(core::state().ProductName));
}

void TAppForm::About1Click()
{
    const core::AppState& s = core::state();
    // The message is the title, then "Version" and the version text on the next line.
    s.dialogs->messageBox(s.AppTitle + u'\r' + Translate(QStringLiteral("Version")) + u' ' + s.VersionText,
                          Translate(QStringLiteral("About")), core::MsgIcon::Information, core::Ok);
}

// Only TListForm windows are asked to close. If any of them refuses, quit is not called; with two
// list windows and one refusing, the program keeps running.
void TAppForm::Exit1Click()
{
    // Every main window runs its own close handling first. One that keeps itself open (a run is
    // moving files) closes by itself when the run has ended, and the program ends with it.
    bool allClosed = true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<TListForm*>(window) && !window->close())
            allClosed = false;
    }
    if (allClosed)
        m_options.quit();
}

void TAppForm::setStealth(bool hidden)
{
    // Only the tray icon is handled here; the list window hides itself.
    m_trayIcon->setVisible(!hidden);
}
