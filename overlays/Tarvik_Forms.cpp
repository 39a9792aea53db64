/*
 * Builds the push buttons and modal message boxes of the forms. ShowMessage and AskYesNo both go
 * through RunBox and differ only in their buttons and the answer given when the box is closed.
 */
#include "overlays/Tarvik_Forms.h"

#include "core/Tarvik_Global_Text.h"
#include "core/Tarvik_Global_Widgets.h"

namespace tarvik {

namespace {

int RunBox(QWidget* parent, const std::string& text, QMessageBox::Icon icon,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton answerIfClosed) {
    // CR LF pairs become LF before conversion, so each line end breaks the line once.
    QMessageBox box(icon, "Tarvik", Latin1Text(ReplaceAll(text, "\r\n", "\n")), buttons, parent);
    // Outside names are shown as plain text, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves Qt's own default and escape buttons in place.
    if (answerIfClosed != QMessageBox::NoButton) {
        box.setDefaultButton(answerIfClosed);
        box.setEscapeButton(answerIfClosed);
    }
    return box.exec();
}

} // namespace

QPushButton* Button(QWidget* parent, const char* caption, const QRect& rect) {
    auto* button = new QPushButton(Latin1Text(caption), parent);
    button->setGeometry(rect);
    return button;
}

void ShowMessage(QWidget* parent, const std::string& text, QMessageBox::Icon icon) {
    RunBox(parent, text, icon, QMessageBox::Ok, QMessageBox::NoButton);
}

bool AskYesNo(QWidget* parent, const std::string& text, QMessageBox::Icon icon) {
    // Esc or closing the box returns No, so only Yes gives true.
    return RunBox(parent, text, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace tarvik
