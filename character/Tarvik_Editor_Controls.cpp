#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Global_Widgets.h"

#include "core/Tarvik_Global_Text.h"

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace tarvik {

namespace {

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
    if (at == t.size()) {
        return false;
    }
    std::int64_t n = 0;
    for (; at < t.size(); ++at) {
        if (t[at] < '0' || t[at] > '9') {
            return false;
        }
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
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, colour);
        palette.setColor(group, QPalette::Button, colour);
    }
    control->setPalette(palette);
}

bool ParseEditNumber(const std::string& text, std::int32_t& value) {
    std::int64_t n = 0;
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
    return {offset - values.high, offset - values.low};
}

TEditRange Intersect(const TEditRange& a, const TEditRange& b) {
    return {std::max(a.low, b.low), std::min(a.high, b.high)};
}

TTypedNumber ReadTypedNumber(const QString& text, const TEditRange& range) {
    TTypedNumber typed;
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

void MarkRefused(QLineEdit* edit, const TEditRange& range) {
    if (!IsMarkedRefused(edit)) {
        edit->setProperty(HintProperty, edit->toolTip());
        edit->setProperty(PaletteProperty, QVariant::fromValue(edit->palette()));
        edit->setProperty(RefusedProperty, true);
        QObject::connect(
            edit, &QLineEdit::textChanged, edit, [edit] { ClearRefused(edit); },
            Qt::SingleShotConnection);
    }
    QPalette palette = edit->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, RefusedColor);
    }
    edit->setPalette(palette);
    edit->setToolTip(Latin1Text(RefusedHint(range)));
}

void ClearRefused(QLineEdit* edit) {
    if (!IsMarkedRefused(edit)) {
        return;
    }
    edit->setProperty(RefusedProperty, false);
    edit->setToolTip(edit->property(HintProperty).toString());
    edit->setPalette(edit->property(PaletteProperty).value<QPalette>());
}

bool IsMarkedRefused(const QLineEdit* edit) {
    return edit->property(RefusedProperty).toBool();
}

void ShowRefusedEdits(const TRefusedEdits& refused) {
    for (const TRefusedEdit& r : refused) {
        r.edit->setText(r.text);
        MarkRefused(r.edit, r.range);
    }
}

} // namespace tarvik
