#pragma once
// What the character editor's controls share, whichever panel holds them:
// their colours (#CCCCCC while the game has the control's field, the
// window's grey when it is disabled), the 8-bit texts they show, the one way
// an edit's number text is read, and how an edit shows that the number the
// player typed was refused.
//
// A typed number is written only when the control can hold it: a field's
// size (and the game's fields are unsigned), or the control's own range (the
// armour class edit shows 60 - value, so a one-byte field takes -195..60).
// A number outside that range is never wrapped to fit: the apply writes
// nothing of that control, keeps the typed text and marks the edit:
//
//   const TTypedNumber typed = ReadTypedNumber(edit->text(), FieldRange(1));
//   if (typed.kind == TTypedNumber::Refused) refused.push_back({edit, edit->text(), range});
//   ...                                  // write the rest, re-read the game
//   ShowRefusedEdits(refused);           // texts back, red and with a hint
#include "core/character/Tarvik_Editor_Pending.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

namespace tarvik {

// Enables or disables a control and paints it #CCCCCC or #AAAAAA.
void SetControlEnabled(QWidget* control, bool enabled);

// An edit's number text: surrounding blanks trimmed, an optional sign,
// decimal digits, nothing else and no 32-bit overflow; independent of the
// locale. False for anything else.
bool ParseEditNumber(const std::string& text, std::int32_t& value);
// The same for an edit's text as the widget holds it.
bool ParseEditNumber(const QString& text, std::int32_t& value);

// The numbers a field holds (TEditRange, FieldRange) are the pending
// writes' own.
// The range of a control that shows Offset - value of a field of Size bytes.
TEditRange OffsetMinusRange(std::int64_t offset, int size);
// The numbers both ranges allow (empty when Low > High).
TEditRange Intersect(const TEditRange& a, const TEditRange& b);

// An edit's text read against the range of its control.
struct TTypedNumber {
    enum Kind {
        NotANumber, // "", "abc", "0x10": no number, nothing to write
        Fits,       // Value lies in the range
        Refused,    // a decimal number outside the range (or too long for any)
    };
    Kind kind = NotANumber;
    std::int64_t value = 0; // the number; for a number too long, beyond any range
};
TTypedNumber ReadTypedNumber(const QString& text, const TEditRange& range);

// An edit whose typed number was refused, with its text and range; or a
// combo box (`combo`, with `edit` null) whose chosen row its field cannot
// hold, with that row and the field's range.
struct TRefusedEdit {
    QLineEdit* edit = nullptr;
    QString text;
    TEditRange range;
    QComboBox* combo = nullptr;
    int row = -1;
};
using TRefusedEdits = std::vector<TRefusedEdit>;

// The tooltip of a refused edit, naming its range.
std::string RefusedHint(const TEditRange& range);
// The tooltip of a refused combo row: the rows its field holds (values
// 0..High are the first High + 1 rows).
std::string RefusedRowHint(const TEditRange& range);
// Marks an edit as refused: a red background and the tooltip RefusedHint.
// The mark goes, and the edit's own hint and colours come back, as soon as
// its text changes (the player types, the editor shows another reading).
void MarkRefused(QLineEdit* edit, const TEditRange& range);
// The same for a combo box, with RefusedRowHint; the mark goes when another
// row is chosen.
void MarkRefused(QComboBox* combo, const TEditRange& range);
bool IsMarkedRefused(const QWidget* control);
// Takes the mark away (for a fill that sets the text or row with its
// signals blocked).
void ClearRefused(QWidget* control);
// Puts each refused edit's typed text (each refused combo's row) back, after
// a re-read showed the game's value there, and marks it.
void ShowRefusedEdits(const TRefusedEdits& refused);

} // namespace tarvik
