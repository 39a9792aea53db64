#pragma once
// Answering the message boxes a window shows modally, from the test that
// clicked the button which shows them:
//
//   std::string text;
//   AnswerBox(&text, QMessageBox::Yes);   // before the click
//   form.Delete_Button->click();          // returns once the box is answered
//
// The answer runs from the event loop the box starts, as soon as the box is
// the active modal widget.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>

namespace tarvik::test {

// Runs Answer on the next modal message box once it shows.
inline void WhenBoxShows(std::function<void(QMessageBox&)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            WhenBoxShows(answer);
            return;
        }
        answer(*box);
    });
}

// Answers the next message box with Button and keeps its text in Text.
inline void AnswerBox(std::string* text, QMessageBox::StandardButton button) {
    WhenBoxShows([text, button](QMessageBox& box) {
        *text = box.text().toStdString();
        box.done(button);
    });
}

} // namespace tarvik::test
