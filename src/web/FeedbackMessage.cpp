/*
 * Builds the parts of a feedback submission as plain functions, with no window or network
 * involved. message and feedbackText give the text to send. fields and formBody turn it into the
 * request body, httpsUrl and httpUrl give the two endpoints, and replyConfirms judges the server's
 * answer.
 */
#include "web/FeedbackMessage.h"

#include "core/TranslationTable.h"

#include <QRegularExpression>

namespace web {

namespace {
const QString kPath = QStringLiteral("/php/feedback.php");
} // namespace

QString FeedbackMessage::trimControls(const QString& text)
{
    return core::trimBlanksAndControls(text);
}

QString FeedbackMessage::markText(const QString& english, const QString& caption)
{
    if (caption == english)
        return english;
    return english + QStringLiteral(" (") + caption + u')';
}

QString FeedbackMessage::message(const QStringList& lines)
{
    // The lines are joined before trimming, so only the two ends of the whole message lose blanks
    // and controls; blank lines inside stay.
    return trimControls(lines.join(QStringLiteral("\r\n")));
}

QString FeedbackMessage::feedbackText(Mark mark, const QString& likeText, const QString& dislikeText,
                                      const QString& message)
{
    switch (mark) {
    case Mark::Like:
        return likeText + u'\r' + message;
    case Mark::Dislike:
        return dislikeText + u'\r' + message;
    case Mark::None:
        break;
    }
    return message;
}

bool FeedbackMessage::emailValid(const QString& email)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9_.+-]+@[A-Za-z0-9-]+\\.[A-Za-z0-9.-]*[A-Za-z0-9]+\\z"));
    return pattern.match(email).hasMatch();
}

FeedbackMessage::Fields FeedbackMessage::fields(const QString& appTitle, const QString& versionText,
                                                const QString& feedback, const QString& email)
{
    Fields result{{QStringLiteral("cmd"), QStringLiteral("feedback")},
                  {QStringLiteral("appname"), appTitle},
                  {QStringLiteral("version"), versionText},
                  {QStringLiteral("feedback"), feedback}};
    if (!email.isEmpty())
        result.append({QStringLiteral("email"), email});
    return result;
}

QByteArray FeedbackMessage::formBody(const Fields& fields)
{
    // The form encoding of HTML: blanks as "+", everything but letters, digits and "*-._" as %XX.
    const auto encode = [](const QString& text) {
        QByteArray out;
        // Works byte by byte on the UTF-8 form, so "a b&é" becomes "a+b%26%C3%A9" and a CR LF line
        // break becomes "%0D%0A".
        for (const char c : text.toUtf8()) {
            if (c == ' ')
                out += '+';
            else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                     c == '-' || c == '.' || c == '_')
                out += c;
            else
                out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        }
        return out;
    };
    QByteArrayList pairs;
    for (const auto& [name, value] : fields)
        pairs.append(encode(name) + '=' + encode(value));
    return pairs.join('&');
}

bool FeedbackMessage::replyConfirms(const QString& reply)
{
    // " OK\r\n" counts as confirmed; "ok" and "OK." do not.
    return trimControls(reply) == u"OK";
}

QUrl FeedbackMessage::httpsUrl(const QString& server)
{
    // The server text is inserted as it stands between the scheme and the fixed path.
    return QUrl(QStringLiteral("https://") + server + kPath);
}

QUrl FeedbackMessage::httpUrl(const QString& server)
{
    return QUrl(QStringLiteral("http://") + server + kPath);
}

} // namespace web
