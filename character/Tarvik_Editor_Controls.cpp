#include "character/Tarvik_Editor_Controls.h"
#include "core/Tarvik_Global_Widgets.h"

#include "core/Tarvik_Global_Text.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tarvik {

namespace {

const QColor ControlColor(0xCC, 0xCC, 0xCC);
const QColor WindowColor(0xAA, 0xAA, 0xAA);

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

QString EditorText(const std::string& text) {
    return Latin1Text(text);
}

bool ParseEditNumber(const std::string& text, std::int32_t& value) {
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
        n = n * 10 + (t[at] - '0');
        if (n > 2147483648LL) {
            return false;
        }
    }
    n = negative ? -n : n;
    if (n > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(n);
    return true;
}

bool ParseEditNumber(const QString& text, std::int32_t& value) {
    return ParseEditNumber(text.toLatin1().toStdString(), value);
}

} // namespace tarvik
