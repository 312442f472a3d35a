#pragma once

#include "app/LoginPassword.h"

#include <QPalette>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QThread;
class QTimer;
class TListForm;

// The login window, the program's first window: asks for the password (or has it set up on the
// first run), then opens the main window and stays hidden for the rest of the run, carrying the
// tray icon and its menu.
class TAppForm : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // Dots per inch the design sizes are scaled to; 0 takes the window's own.
        int dpi = 0;
        // Interval of the wrong-password shake's timer.
        int shakeIntervalMs = 10;
        // Ends the application (tray menu "Exit"); QCoreApplication::quit when empty.
        std::function<void()> quit;
        // Opens an address in the default browser; QDesktopServices when empty.
        std::function<bool(const QUrl&)> openUrl;
    };

    // Builds the window: caption, an empty "Forgot Password?" link, the tray icon.
    explicit TAppForm(QWidget* parent = nullptr);
    explicit TAppForm(const Options& options, QWidget* parent = nullptr);
    ~TAppForm() override;

    // The rest of the window's start-up, once the registry and the language are there: its texts,
    // the retired password values, the guard of the stored password and the layout.
    void FormCreate();

    // A design size at 96 DPI scaled to the window's DPI.
    int ScaleDimension(int x) const;
    app::LoginLayout loginLayout() const { return m_layout; }
    // Opens the main window and hides this one.
    void GirisYap();
    TListForm* mainForm() const { return m_mainForm.get(); }

    // Step of the wrong-password shake.
    int ShakeStep = 0;

Q_SIGNALS:
    // Seams for windows that come later: the language window, the feedback window, and the
    // vendor's password-recovery request behind the "Forgot Password?" link.
    void languageWindowRequested();
    void feedbackWindowRequested();
    void forgotPasswordRequested();

public Q_SLOTS:
    void ButtonOKClick();
    void TimerWrongPasswordTimer();
    void TimerAutoLoginTimer();
    void ChangeLoginPassword1Click();
    void OnlineHelp1Click();
    void About1Click();
    void Exit1Click();
    // Stealth mode hides the tray icon with everything else.
    void setStealth(bool hidden);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Options m_options;
    int m_dpi = 96;
    app::LoginLayout m_layout = app::LoginLayout::SetUp;
    std::unique_ptr<TListForm> m_mainForm;
    // The password check running off the GUI thread (null when none runs).
    QThread* m_check = nullptr;
    // A check or the login after it is under way; OK waits for it.
    bool m_busy = false;
    // The text of an OK pressed while a check ran: checked as soon as that check has answered.
    std::optional<QString> m_pendingOk;
    QPalette m_normalPalette;

    QWidget* m_panelPassword = nullptr;
    QLabel* m_labelPassword = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_buttonShow1 = nullptr;
    QLabel* m_labelConfirm = nullptr;
    QWidget* m_panelConfirm = nullptr;
    QLineEdit* m_editConfirm = nullptr;
    QPushButton* m_buttonShow2 = nullptr;
    QWidget* m_panelLink = nullptr;
    QLabel* m_linkForgot = nullptr;
    QPushButton* m_buttonOK = nullptr;
    QTimer* m_timerWrongPassword = nullptr;
    QTimer* m_timerAutoLogin = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* OnlineHelp1 = nullptr;
    QAction* Language1 = nullptr;
    QAction* SendFeedback1 = nullptr;
    QAction* About1 = nullptr;
    QAction* Exit1 = nullptr;

    void buildWindow();
    void buildTray();
    void translateTexts();
    void applyLayout();
    void setClientHeight(int designHeight);
    QWidget* passwordRow(const QString& name, QLineEdit** edit, QPushButton** show);
    void setPasswordMargin(int designMargin);
    void setBoxColour(const QColor& colour);
    void startCheck(const QString& typed);
    // The password record could not be read when the user pressed OK.
    void tellRecordUnreadable(const QString& error);
    void passwordChecked(const app::PasswordCheck& result);
    void reportCheckFailure(app::PasswordHash::Failure failure);
    app::LoginPassword password() const;
};
