/*
 * Implements the dialogs service with Qt's modal dialogs. Each call parents its dialog to the
 * visible active window, if there is one, and passes prompt texts through displayText, which turns
 * the program's CR separators into newlines. Cancelled input comes back as nullopt and cancelled
 * file pickers as empty results. messageBox maps the core::Button bit flags to Qt's standard
 * buttons and maps the click back.
 */
#include "app/QtDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace app {

QString QtDialogs::displayText(const QString& text)
{
    QString shown = text;
    // "\r\n" goes first so that it becomes one newline; the lone CR pass would otherwise make it
    // two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return shown;
}

QWidget* QtDialogs::parentWindow()
{
    QWidget* w = QApplication::activeWindow();
    // A hidden active window would make a poor parent, so such dialogs get none.
    return (w && w->isVisible()) ? w : nullptr;
}

int QtDialogs::messageBox(const QString& text, const QString& caption, core::MsgIcon icon, int buttons,
                          const QStringList& captions)
{
    QMessageBox box(parentWindow());
    box.setWindowTitle(caption);
    box.setText(displayText(text));
    switch (icon) {
    case core::MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case core::MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case core::MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case core::MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case core::MsgIcon::None:
        break;
    }
    // The buttons in their fixed order; captions replace their texts in that order.
    const std::pair<core::Button, QMessageBox::StandardButton> order[] = {
        {core::Yes, QMessageBox::Yes},
        {core::No, QMessageBox::No},
        {core::Ok, QMessageBox::Ok},
        {core::Cancel, QMessageBox::Cancel}};
    qsizetype next = 0;
    for (const auto& [ours, theirs] : order) {
        if ((buttons & ours) == 0)
            continue;
        QPushButton* b = box.addButton(theirs);
        // Example: buttons Yes|No with captions {"Keep", "Discard"} label Yes "Keep" and No
        // "Discard"; buttons beyond the captions keep Qt's texts.
        if (next < captions.size())
            b->setText(captions.at(next));
        ++next;
    }
    // Ok is the default whenever it is shown; otherwise the Yes button is.
    box.setDefaultButton((buttons & core::Ok) ? QMessageBox::Ok : QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return core::Yes;
    case QMessageBox::No:
        return core::No;
    case QMessageBox::Cancel:
        return core::Cancel;
    default:
        // Ok, or closing the box without a listed button, counts as Ok when Ok was offered and as
        // Cancel otherwise.
        return (buttons & core::Ok) ? core::Ok : core::Cancel;
    }
}

std::optional<QString> QtDialogs::inputBox(const QString& title, const QString& prompt,
                                           const QString& initial)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWindow(), title, displayText(prompt), QLineEdit::Normal, initial, &ok);
    // An accepted empty text stays distinct from a cancel.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QString> QtDialogs::passwordBox(const QString& title, const QString& prompt)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parentWindow(), title, displayText(prompt),
                                               QLineEdit::Password, QString(), &ok);
    // The box starts empty and hides the typed characters; Cancel gives nullopt.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

QStringList QtDialogs::openFiles(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parentWindow(), title, folder, filter);
}

QString QtDialogs::openFile(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), title, folder, filter);
}

QString QtDialogs::saveFile(const QString& title, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), title, folder, filter);
}

QStringList QtDialogs::pickFolders(const QString& title, const QString& folder, const QString& okCaption,
                                   bool multiple)
{
    QFileDialog dialog(parentWindow(), title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, okCaption);
    if (multiple) {
        // Qt's own dialog picks several folders once its views allow an extended selection.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // Cancel gives an empty list.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

} // namespace app
