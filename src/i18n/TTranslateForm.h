#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

// The language window ("Language"): the user interface language among English and the language
// files found at start-up, its translators, and on a change the stored choice and a restart.
// Shown modally, a new window each time; nothing it does changes the running program's language.
class TTranslateForm : public QDialog
{
    Q_OBJECT

public:
    struct Options
    {
        // Dots per inch the design sizes are scaled to; 0 takes the window's own.
        int dpi = 0;
        // Restarts the program (core::ProgramiYenidenBaslat when empty).
        std::function<void()> restart;
        // Opens an address in the default browser (QDesktopServices when empty).
        std::function<bool(const QUrl&)> openUrl;
    };

    explicit TTranslateForm(QWidget* parent = nullptr);
    explicit TTranslateForm(const Options& options, QWidget* parent = nullptr);

    // Opens a new language window modally.
    static void showModal(QWidget* parent = nullptr);

    const QString& LanguageAtOpen() const { return m_languageAtOpen; }
    // The list's entries in their order, and the selected one.
    QStringList entries() const;
    QString selectedEntry() const;
    void selectEntry(const QString& entry);
    // The translator box's lines.
    QStringList translatorLines() const;

    void FormCreate();
    void ComboBox1Change();
    void BitBtn1Click();
    void Copy1Click();
    void SelectAll1Click();
    void LinkLabel1Click();
    // The entry's flag picture, 16 x 16 at 96 DPI scaled to the window's DPI.
    QPixmap flagPicture(const QString& entry) const;

private:
    Options m_options;
    int m_dpi = 96;
    QString m_languageAtOpen;

    QLabel* m_labelLanguage = nullptr;
    QLabel* m_labelTranslators = nullptr;
    QComboBox* m_languages = nullptr;
    QPlainTextEdit* m_translators = nullptr;
    QLabel* m_link = nullptr;
    QPushButton* m_ok = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_selectAll = nullptr;

    void buildWindow();
    int scaled(int designPixels) const;
};
