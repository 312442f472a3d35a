/*
 * A fixed-size language dialog, laid out in design pixels at 96 DPI and scaled to the window's
 * DPI. FormCreate fills the texts and the list, selects the language in use and records it. Each
 * later change of selection re-reads the translators. OK either just closes, when the selection is
 * unchanged, or asks, stores the chosen file name and restarts. The Options hooks can replace the
 * restart and the browser call.
 */
#include "i18n/TTranslateForm.h"

#include "core/AppState.h"
#include "core/ProgramRestart.h"
#include "core/Translation.h"
#include "i18n/LanguageChoice.h"
#include "web/WebAddresses.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Every geometry number below is in pixels at this DPI. At 144 DPI the width 622 becomes
// 622*144/96 = 933.
constexpr int kDesignDpi = 96;
constexpr int kFlagSize = 16;
constexpr int kItemHeight = 18;

QString tx(const char* english)
{
    return Translate(QString::fromLatin1(english));
}

// A flag of no country, for names the picture set does not know.
QImage unknownFlag()
{
    // A 16 x 11 light grey field. drawRect with width 15 and height 10 puts the outline on the
    // last column and row.
    QImage image(kFlagSize, 11, QImage::Format_ARGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf4));
    QPainter painter(&image);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(0, 0, kFlagSize - 1, 10);
    return image;
}

} // namespace

// Default options: the window's own DPI, the built-in restart and the desktop browser call.
TTranslateForm::TTranslateForm(QWidget* parent) : TTranslateForm(Options{}, parent) {}

TTranslateForm::TTranslateForm(const Options& options, QWidget* parent) : QDialog(parent), m_options(options)
{
    setObjectName(QStringLiteral("translation"));
    // Zero or a negative value falls back to the window's logical vertical DPI.
    m_dpi = options.dpi > 0 ? options.dpi : logicalDpiY();
    // No minimize or maximize hint is given, and the fixed-size hint keeps the frame from being
    // resized.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // buildWindow must come first, because FormCreate sets texts on the widgets it creates.
    buildWindow();
    FormCreate();
}

int TTranslateForm::scaled(int designPixels) const
{
    // Multiplying before dividing keeps precision. The division still truncates: 227 at 144 DPI
    // gives 340, not 340.5.
    return designPixels * m_dpi / kDesignDpi;
}

void TTranslateForm::buildWindow()
{
    setFixedSize(scaled(622), scaled(227));
    m_labelLanguage = new QLabel(this);
    m_labelLanguage->setObjectName(QStringLiteral("Label1"));
    m_labelLanguage->setGeometry(scaled(16), scaled(16), scaled(200), scaled(24));
    m_labelTranslators = new QLabel(this);
    m_labelTranslators->setObjectName(QStringLiteral("Label2"));
    m_labelTranslators->setGeometry(scaled(16), scaled(56), scaled(200), scaled(24));

    m_languages = new QComboBox(this);
    m_languages->setObjectName(QStringLiteral("ComboBox1"));
    m_languages->setGeometry(scaled(224), scaled(16), scaled(382), scaled(26));
    // Matches the square that flagPicture draws, so flags are not rescaled again.
    m_languages->setIconSize(QSize(scaled(kFlagSize), scaled(kFlagSize)));
    m_languages->setMaxVisibleItems(16);
    m_translators = new QPlainTextEdit(this);
    m_translators->setObjectName(QStringLiteral("Memo1"));
    m_translators->setGeometry(scaled(224), scaled(56), scaled(382), scaled(106));
    m_translators->setReadOnly(true);
    m_translators->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_translators->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_translators->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The editor's built-in menu is replaced by the form's own Copy and Select All menu, which the
    // connection further down pops up.
    m_translators->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Bevel1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(0, scaled(176), scaled(622), scaled(2));

    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("LinkLabel1"));
    m_link->setGeometry(scaled(16), scaled(188), scaled(300), scaled(26));
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setTextFormat(Qt::RichText);
    m_link->setToolTip(web::WebAddresses::translationPage().toString());
    // The href "#" is never followed; any activation goes to LinkLabel1Click.
    connect(m_link, &QLabel::linkActivated, this, [this] { LinkLabel1Click(); });

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_ok->setGeometry(scaled(496), scaled(186), scaled(110), scaled(30));
    m_ok->setIcon(QIcon::fromTheme(QStringLiteral("dialog-ok-apply")));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TTranslateForm::BitBtn1Click);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Action texts stay empty until FormCreate translates them.
    m_copy = m_menu->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QString());
    m_copy->setObjectName(QStringLiteral("Copy1"));
    m_selectAll = m_menu->addAction(QString());
    m_selectAll->setObjectName(QStringLiteral("SelectAll1"));
    connect(m_copy, &QAction::triggered, this, &TTranslateForm::Copy1Click);
    connect(m_selectAll, &QAction::triggered, this, &TTranslateForm::SelectAll1Click);
    // For a scroll area the requested position is in viewport coordinates, hence the viewport
    // mapping.
    connect(m_translators, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_translators->viewport()->mapToGlobal(at)); });
    // This fires on user changes only after FormCreate, which blocks signals while it fills the
    // list.
    connect(m_languages, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
}

void TTranslateForm::showModal(QWidget* parent)
{
    // A stack object, destroyed when exec returns, so each call builds and fills a fresh window.
    TTranslateForm form(parent);
    // Centred on the screen's available area, which leaves out taskbars.
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.exec();
}

void TTranslateForm::FormCreate()
{
    const core::AppState& s = core::state();
    setWindowTitle(tx("Language"));
    m_labelLanguage->setText(tx("User Interface Language:"));
    m_labelTranslators->setText(tx("Translated by:"));
    m_ok->setText(tx("OK"));
    // Blue and underlined in either look.
    m_link->setText(QStringLiteral("<a href=\"#\" style=\"color:#1e6fd9; text-decoration:underline\">") +
                    tx("Contribute to Translation").toHtmlEscaped() + QStringLiteral("</a>"));
    m_copy->setText(tx("Copy"));
    m_selectAll->setText(tx("Select All"));

    // The blocker lasts to the end of FormCreate. Without it every addItem and the selection below
    // would re-read a language file, which is why ComboBox1Change is called by hand.
    const QSignalBlocker block(m_languages);
    m_languages->clear();
    for (const QString& entry : i18n::LanguageChoice::entries(s.translation.languageFiles())) {
        m_languages->addItem(QIcon(flagPicture(entry)), entry);
        // Rows are 18 design pixels high, slightly taller than the 16-pixel flags.
        m_languages->setItemData(m_languages->count() - 1, QSize(scaled(kItemHeight), scaled(kItemHeight)),
                                 Qt::SizeHintRole);
    }
    // The match is exact and case-sensitive: a stored "german" finds no "German" entry, so English
    // is selected, as it is when no language is stored.
    const int inUse =
        m_languages->findText(s.translation.languageName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_languages->setCurrentIndex(inUse >= 0 && !s.translation.languageName().isEmpty()
                                     ? inUse
                                     : m_languages->findText(i18n::LanguageChoice::English));
    ComboBox1Change();
    // Taken after the selection is made; BitBtn1Click compares against it to decide whether
    // anything changed.
    m_languageAtOpen = selectedEntry();
}

QPixmap TTranslateForm::flagPicture(const QString& entry) const
{
    QImage picture(QStringLiteral(":/flags/") + i18n::LanguageChoice::flagName(entry) +
                   QStringLiteral(".png"));
    if (picture.isNull())
        picture = unknownFlag();
    // The set's pictures are wider than high: centred on a square.
    const int side = scaled(kFlagSize);
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    // A 16 x 11 picture at 96 DPI stays 16 x 11 and is drawn at (0, 2), since (16 - 11) / 2 = 2.
    const QImage fitted = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
    return square;
}

QStringList TTranslateForm::entries() const
{
    QStringList result;
    for (int i = 0; i < m_languages->count(); ++i)
        result.append(m_languages->itemText(i));
    return result;
}

QString TTranslateForm::selectedEntry() const
{
    // Empty when no item is selected.
    return m_languages->currentText();
}

void TTranslateForm::selectEntry(const QString& entry)
{
    // An unlisted entry gives index -1, which leaves no item selected.
    m_languages->setCurrentIndex(m_languages->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

QStringList TTranslateForm::translatorLines() const
{
    const QString text = m_translators->toPlainText();
    // An empty box yields an empty list rather than one empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TTranslateForm::ComboBox1Change()
{
    // Re-reads the entry's file on every selection change; nothing is cached.
    const QStringList names =
        i18n::LanguageChoice::translators(selectedEntry(), core::state().translation.languagesDir());
    m_translators->setPlainText(names.join(u'\n'));
}

void TTranslateForm::BitBtn1Click()
{
    const QString chosen = selectedEntry();
    // An unchanged choice closes the window without asking and without restarting.
    if (chosen == m_languageAtOpen) {
        accept();
        return;
    }
    // Any answer but Yes keeps the window open with the new selection.
    if (ShowChoiceDialog(tx("Restart Application?"), core::MsgIcon::Question, core::Yes | core::No,
                         tx("Confirmation"), {tx("Yes"), tx("No")}) != core::Yes)
        return;
    // English is stored the same way, as "English.lang.txt". On failure the window stays open and
    // no restart happens.
    if (!SetLanguageFile(chosen + QStringLiteral(".lang.txt"))) {
        // Without a dialogs service the failure passes without a message.
        if (core::AppState& s = core::state(); s.dialogs)
            s.dialogs->messageBox(tx("The language choice could not be stored."), tx("ERROR"),
                                  core::MsgIcon::Error, core::Ok);
        return;
    }
    // Lets pending events run before the window closes and the restart begins.
    QCoreApplication::processEvents();
    accept();
    // The hook takes the place of the built-in restart entirely.
    if (m_options.restart)
        m_options.restart();
    else
        core::ProgramiYenidenBaslat();
}

void TTranslateForm::Copy1Click()
{
    // Copies only the current selection; Select All comes first for the whole list.
    m_translators->copy();
}

void TTranslateForm::SelectAll1Click()
{
    m_translators->selectAll();
}

void TTranslateForm::LinkLabel1Click()
{
    // A browser that cannot be started is no concern of the language choice.
    const QUrl page = web::WebAddresses::translationPage();
    if (m_options.openUrl)
        m_options.openUrl(page);
    else
        QDesktopServices::openUrl(page);
}
