#pragma once

#include "web/FeedbackMessage.h"
#include "web/FeedbackSender.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The feedback window ("feedback"): a like or dislike mark, a message and an optional e-mail
// address, sent to the maker's web server. Non-modal; a new window each time, freed when closed.
class TFeedbackForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MessageLimit = 10000;
    static constexpr int EmailLimit = 100;

    explicit TFeedbackForm(QWidget* parent = nullptr);

    // Opens a new window that frees itself when it is closed.
    static TFeedbackForm* open();

    // Where "Send" posts to (the build's web server unless a test says otherwise).
    void setEndpoint(const QUrl& httpsUrl, const QUrl& httpUrl, const web::FeedbackSender::Options& options);
    web::FeedbackMessage::Mark mark() const { return m_mark; }
    // The last send's attempts (tests look at them).
    const web::FeedbackSender::Result& lastResult() const { return m_lastResult; }

    void FormCreate();
    // Left button on the like or the dislike panel (or its image).
    void Image1MouseDown();
    void Image2MouseDown();
    void BitBtn1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    web::FeedbackMessage::Mark m_mark = web::FeedbackMessage::Mark::None;
    QUrl m_httpsUrl;
    QUrl m_httpUrl;
    web::FeedbackSender::Options m_senderOptions;
    web::FeedbackSender::Result m_lastResult;

    QFrame* m_likePanel = nullptr;
    QLabel* m_likeImage = nullptr;
    QLabel* m_likeCaption = nullptr;
    QFrame* m_dislikePanel = nullptr;
    QLabel* m_dislikeImage = nullptr;
    QLabel* m_dislikeCaption = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_prompt = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLabel* m_emailLabel = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_send = nullptr;

    QFrame* markPanel(const QString& name, const QString& iconName, QLabel** image, QLabel** caption);
    void setMark(web::FeedbackMessage::Mark mark);
    void paintPanel(QFrame* panel, QLabel* caption, bool chosen);
    void keepMessageWithinLimit();
};
