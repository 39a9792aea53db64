#pragma once
// What the character editor's controls share, whichever panel holds them:
// their colours (#CCCCCC while the game has the control's field, the
// window's grey when it is disabled), the 8-bit texts they show, and the
// one way an edit's number text is read.
#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace tarvik {

// Enables or disables a control and paints it #CCCCCC or #AAAAAA.
void SetControlEnabled(QWidget* control, bool enabled);

// An 8-bit text (one byte a character) for a widget.
QString EditorText(const std::string& text);

// An edit's number text: surrounding blanks trimmed, an optional sign,
// decimal digits, nothing else and no 32-bit overflow; independent of the
// locale. False for anything else.
bool ParseEditNumber(const std::string& text, std::int32_t& value);
// The same for an edit's text as the widget holds it.
bool ParseEditNumber(const QString& text, std::int32_t& value);

} // namespace tarvik
