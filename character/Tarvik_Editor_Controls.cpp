/*
 * Helpers shared by the character editor's controls: greying controls in or out, reading a typed
 * number, working out the numbers a field accepts, and marking a control whose typed value was not
 * written. ReadDecimal does the parsing; ParseEditNumber limits the result to 32 bits, and
 * ReadTypedNumber checks it against a range. Marking saves the control's own hint and palette as
 * dynamic properties and paints it red. A single-shot connection makes the player's next change
 * run ClearRefused, which restores them. ShowRefusedEdits puts the refused text or row back and
 * marks each control.
 */
#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Global_Widgets.h"

#include "core/Tarvik_Global_Text.h"

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace tarvik {

namespace {

// Enabled controls get ControlColor, disabled ones WindowColor; RefusedColor paints marked
// controls.
const QColor ControlColor(0xCC, 0xCC, 0xCC);
const QColor WindowColor(0xAA, 0xAA, 0xAA);
const QColor RefusedColor(0xFF, 0xA0, 0xA0);

// Properties of a marked edit: the mark, and its own hint and palette.
constexpr const char* RefusedProperty = "tarvikRefused";
constexpr const char* HintProperty = "tarvikHint";
constexpr const char* PaletteProperty = "tarvikPalette";

// More digits than this make a number that no field holds.
constexpr std::int64_t TooLong = 1'000'000'000'000LL;

// A decimal number: blanks trimmed, an optional sign, digits only. Numbers
// of more digits than any field needs come back beyond TooLong.
bool ReadDecimal(const std::string& text, std::int64_t& value) {
    const std::string t = Trim(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        negative = t[at] == '-';
        ++at;
    }
    // An empty text, or a lone sign, is not a number.
    if (at == t.size()) {
        return false;
    }
    std::int64_t n = 0;
    for (; at < t.size(); ++at) {
        if (t[at] < '0' || t[at] > '9') {
            return false;
        }
        // For example, "99999999999999" stops at TooLong, so ParseEditNumber rejects it and
        // ReadTypedNumber reports it as refused instead of a wrapped value.
        n = std::min(n * 10 + (t[at] - '0'), TooLong); // saturates, never overflows
    }
    value = negative ? -n : n;
    return true;
}

} // namespace

void SetControlEnabled(QWidget* control, bool enabled) {
    control->setEnabled(enabled);
    QPalette palette = control->palette();
    const QColor colour = enabled ? ControlColor : WindowColor;
    // Setting all three groups keeps the colour the same whether or not the window has the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    control->setPalette(palette);
}

bool ParseEditNumber(const std::string& text, std::int32_t& value) {
    std::int64_t n = 0;
    // For example, "3000000000" is above 2147483647, so it is rejected and value is left
    // unchanged.
    if (!ReadDecimal(text, n) || n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(n);
    return true;
}

bool ParseEditNumber(const QString& text, std::int32_t& value) {
    return ParseEditNumber(Latin1Bytes(text), value);
}

TEditRange OffsetMinusRange(std::int64_t offset, int size) {
    const TEditRange values = FieldRange(size);
    // The subtraction swaps the ends: with offset 60, a field range low..high is shown as
    // 60-high..60-low.
    return {offset - values.high, offset - values.low};
}

TEditRange Intersect(const TEditRange& a, const TEditRange& b) {
    // When the two ranges do not overlap, low ends up above high and no number fits.
    return {std::max(a.low, b.low), std::min(a.high, b.high)};
}

TTypedNumber ReadTypedNumber(const QString& text, const TEditRange& range) {
    TTypedNumber typed;
    // When the text is not a number, typed keeps its default kind.
    if (!ReadDecimal(Latin1Bytes(text), typed.value)) {
        return typed;
    }
    typed.kind = typed.value >= range.low && typed.value <= range.high ? TTypedNumber::Fits
                                                                       : TTypedNumber::Refused;
    return typed;
}

std::string RefusedHint(const TEditRange& range) {
    return "Not written: type a number from " + std::to_string(range.low) + " to " +
           std::to_string(range.high) + ".";
}

namespace {

// Keeps the control's own hint and colours, paints it red (its Role) and
// gives it Hint.
void Mark(QWidget* control, QPalette::ColorRole role, const std::string& hint) {
    // The originals are saved only on the first mark, so marking again does not save the red
    // palette as the one to restore.
    if (!IsMarkedRefused(control)) {
        control->setProperty(HintProperty, control->toolTip());
        control->setProperty(PaletteProperty, QVariant::fromValue(control->palette()));
        control->setProperty(RefusedProperty, true);
    }
    QPalette palette = control->palette();
    // Only Active and Inactive are painted; a disabled control keeps its grey.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, role, RefusedColor);
    }
    control->setPalette(palette);
    control->setToolTip(Latin1Text(hint));
}

} // namespace

std::string RefusedRowHint(const TEditRange& range) {
    // Rows count from 0, so a high of N means N + 1 rows.
    return "Not written: this field holds only the first " + std::to_string(range.high + 1) +
           " rows.";
}

void MarkRefused(QLineEdit* edit, const TEditRange& range) {
    if (!IsMarkedRefused(edit)) {
        // The connection is made only once per mark. It is single-shot, so the first change clears
        // the mark and drops itself, and a later mark connects again.
        QObject::connect(
            edit, &QLineEdit::textChanged, edit, [edit] { ClearRefused(edit); },
            Qt::SingleShotConnection);
    }
    Mark(edit, QPalette::Base, RefusedHint(range));
}

void MarkRefused(QComboBox* combo, const TEditRange& range) {
    if (!IsMarkedRefused(combo)) {
        QObject::connect(
            combo, &QComboBox::currentIndexChanged, combo, [combo] { ClearRefused(combo); },
            Qt::SingleShotConnection);
    }
    Mark(combo, QPalette::Button, RefusedRowHint(range)); // a drop-down list's face
}

void ClearRefused(QWidget* control) {
    if (!IsMarkedRefused(control)) {
        return;
    }
    // Dropping the mark lets the next Mark save the originals afresh.
    control->setProperty(RefusedProperty, false);
    control->setToolTip(control->property(HintProperty).toString());
    control->setPalette(control->property(PaletteProperty).value<QPalette>());
}

bool IsMarkedRefused(const QWidget* control) {
    return control->property(RefusedProperty).toBool();
}

void ShowRefusedEdits(const TRefusedEdits& refused) {
    for (const TRefusedEdit& r : refused) {
        if (r.edit != nullptr) {
            // The text is set before the mark, so its textChanged signal cannot clear the mark at
            // once.
            r.edit->setText(r.text);
            MarkRefused(r.edit, r.range);
        } else if (r.combo != nullptr && r.row >= 0 && r.row < r.combo->count()) {
            {
                // Signals are blocked so that restoring the row does not run the combo's handlers
                // as if the player had chosen it.
                const QSignalBlocker quiet(r.combo);
                r.combo->setCurrentIndex(r.row);
            }
            MarkRefused(r.combo, r.range);
        }
    }
}

} // namespace tarvik
