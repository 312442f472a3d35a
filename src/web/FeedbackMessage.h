#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace web {

// What the feedback window sends: the mark texts, the message, the e-mail check, the form fields
// and the reply rule. No window and no network here.
class FeedbackMessage
{
public:
    enum class Mark { None, Like, Dislike };
    using Fields = QList<QPair<QString, QString>>;

    // The English mark text, with the translated caption in brackets when it differs:
    // "I like it!" or "I like it! (Gefällt mir!)".
    static QString markText(const QString& english, const QString& caption);
    // The lines joined by CR LF and trimmed of blanks and control characters at both ends.
    static QString message(const QStringList& lines);
    // The mark's text and a single CR before the message, or the message alone.
    static QString feedbackText(Mark mark, const QString& likeText, const QString& dislikeText,
                                const QString& message);
    // Whether a trimmed, non-empty e-mail text has the accepted shape.
    static bool emailValid(const QString& email);
    // The form fields in their order; "email" only when the e-mail text is not empty.
    static Fields fields(const QString& appTitle, const QString& versionText, const QString& feedback,
                         const QString& email);
    // The form body (application/x-www-form-urlencoded) of the fields, UTF-8.
    static QByteArray formBody(const Fields& fields);
    // Receipt is confirmed exactly when the reply, trimmed of blanks and control characters, is "OK".
    static bool replyConfirms(const QString& reply);
    // The endpoint on the maker's web server: https:// and the http:// fallback.
    static QUrl httpsUrl(const QString& server);
    static QUrl httpUrl(const QString& server);
    // Trims characters up to and including the blank from both ends.
    static QString trimControls(const QString& text);
};

} // namespace web
