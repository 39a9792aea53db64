// Text and number formatting: Format, number conversion, case, trimming,
// lines, and the shared text utilities.
#include "core/Tarvik_Global_Text.h"

#include <algorithm>
#include <cstdio>

namespace tarvik {

// ---- Format -------------------------------------------------------------

namespace {

// One parsed "%[-][0][width][.precision]type" specifier.
struct FormatSpec {
    bool leftAlign = false;
    bool zeroFill = false;
    int width = -1;
    int precision = -1;
    char type = 0;
};

// Reads the specifier starting just after "%"; returns the index after it,
// or npos when the pattern ends before a type letter.
std::size_t ParseSpec(std::string_view p, std::size_t i, FormatSpec& spec) {
    while (i < p.size() && (p[i] == '-' || p[i] == '0')) {
        if (p[i] == '-') {
            spec.leftAlign = true;
        } else {
            spec.zeroFill = true;
        }
        ++i;
    }
    auto readNumber = [&](int& out) {
        if (i < p.size() && p[i] >= '0' && p[i] <= '9') {
            out = 0;
            while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
                out = std::min(out * 10 + (p[i] - '0'), 10000);
                ++i;
            }
        }
    };
    readNumber(spec.width);
    if (i < p.size() && p[i] == '.') {
        ++i;
        spec.precision = 0;
        readNumber(spec.precision);
    }
    if (i >= p.size()) {
        return std::string_view::npos;
    }
    spec.type = p[i];
    return i + 1;
}

std::string UnsignedDigits(std::uint64_t v, int base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[v % base]);
        v /= base;
    } while (v != 0);
    return out;
}

// The body of a number before width padding: sign, precision zeros, digits.
std::string FormatInteger(std::int64_t v, const FormatSpec& spec) {
    std::string sign;
    std::string digits;
    if (spec.type == 'x' || spec.type == 'X') {
        // Negative values that fit 32 bits print as their 32-bit pattern.
        std::uint64_t u = static_cast<std::uint64_t>(v);
        if (v < 0 && v >= INT32_MIN) {
            u &= 0xFFFFFFFFu;
        }
        digits = UnsignedDigits(u, 16, true);
    } else {
        std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : v;
        if (v < 0) {
            sign = "-";
        }
        digits = UnsignedDigits(magnitude, 10, true);
    }
    if (spec.precision > 0 && static_cast<int>(digits.size()) < spec.precision) {
        digits.insert(0, spec.precision - digits.size(), '0');
    }
    if (spec.zeroFill && !spec.leftAlign && spec.width > 0) {
        int room = spec.width - static_cast<int>(sign.size() + digits.size());
        if (room > 0) {
            digits.insert(0, room, '0');
        }
    }
    return sign + digits;
}

std::string FormatFloat(double v, const FormatSpec& spec) {
    int precision = spec.precision < 0 ? 2 : std::min(spec.precision, 18);
    char buffer[400];
    int n = std::snprintf(buffer, sizeof buffer, "%.*f", precision, v);
    if (n < 0 || n >= static_cast<int>(sizeof buffer)) {
        return {};
    }
    return std::string(buffer, n);
}

// One argument formatted by its specifier, before width padding; false when
// the argument does not fit the specifier.
bool FormatOne(const FormatArg& arg, const FormatSpec& spec, std::string& out) {
    switch (spec.type) {
    case 'd':
    case 'u':
    case 'x':
    case 'X':
        if (const auto* v = std::get_if<std::int64_t>(&arg.value)) {
            out = FormatInteger(*v, spec);
            return true;
        }
        return false;
    case 'f':
    case 'F':
        if (const auto* v = std::get_if<double>(&arg.value)) {
            out = FormatFloat(*v, spec);
            return true;
        }
        if (const auto* v = std::get_if<std::int64_t>(&arg.value)) {
            out = FormatFloat(static_cast<double>(*v), spec);
            return true;
        }
        return false;
    case 's':
    case 'S':
        if (const auto* v = std::get_if<std::string>(&arg.value)) {
            out = *v;
            if (spec.precision >= 0 && static_cast<int>(out.size()) > spec.precision) {
                out.resize(spec.precision);
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}

void AppendPadded(std::string& result, const std::string& body, const FormatSpec& spec) {
    int room = spec.width - static_cast<int>(body.size());
    if (room > 0 && !spec.leftAlign) {
        result.append(room, ' ');
    }
    result += body;
    if (room > 0 && spec.leftAlign) {
        result.append(room, ' ');
    }
}

} // namespace

std::string FormatList(std::string_view pattern, const std::vector<FormatArg>& args) {
    std::string result;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c != '%') {
            result += c;
            ++i;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            result += '%';
            i += 2;
            continue;
        }
        FormatSpec spec;
        std::size_t after = ParseSpec(pattern, i + 1, spec);
        if (after == std::string_view::npos) {
            break; // an unfinished specifier at the end prints nothing
        }
        i = after;
        if (next >= args.size()) {
            continue;
        }
        std::string body;
        if (FormatOne(args[next++], spec, body)) {
            AppendPadded(result, body, spec);
        }
    }
    return result;
}

// ---- Numbers ------------------------------------------------------------

NumberText ReadStrToInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) {
        return NumberText::NotANumber;
    }
    // Decimal numbers must fit a signed 32-bit value; hexadecimal ones may
    // use all 32 bits (so "$FFFFFFFF" is -1). Past the limit the digits are
    // still looked at: a number too large is told from no number.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t v = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return NumberText::NotANumber;
        }
        if (!tooLarge) {
            v = v * (hex ? 16 : 10) + digit;
            tooLarge = v > limit;
        }
    }
    if (tooLarge) {
        return NumberText::TooLarge;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    if (negative) {
        bits = 0u - bits;
    }
    value = static_cast<std::int32_t>(bits);
    return NumberText::Number;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    return ReadStrToInt(text, value) == NumberText::Number;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) {
    std::int32_t v = 0;
    return TryStrToInt(text, v) ? v : defaultValue;
}

// ---- Case and trimming --------------------------------------------------

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    return out;
}

std::string Trim(std::string_view s) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    std::size_t last = s.size();
    while (first < last && blank(s[first])) {
        ++first;
    }
    while (last > first && blank(s[last - 1])) {
        --last;
    }
    return std::string(s.substr(first, last - first));
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

std::size_t Pos(std::string_view sub, std::string_view text, std::size_t from) {
    if (sub.empty() || from == 0 || from > text.size()) {
        return 0;
    }
    std::size_t found = text.find(sub, from - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

// ---- Text files ---------------------------------------------------------

StringList SplitLines(std::string_view text) {
    StringList lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // A last line without a line break still counts; a final break adds none.
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

std::string JoinLines(const StringList& lines) {
    std::string out;
    JoinLines(lines, out);
    return out;
}

void JoinLines(const StringList& lines, std::string& out) {
    // One allocation for the whole text at most: a big notes file is saved
    // whole.
    std::size_t size = 0;
    for (const std::string& line : lines) {
        size += line.size() + 2;
    }
    out.clear();
    out.reserve(size);
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
}

// ---- The shared utilities ----------------------------------------------

int IndexOfInteger(const std::vector<std::int32_t>& values, std::int32_t value) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int IndexOfText(const StringList& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (SameText(items[i], text)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::string_view defaultText) {
    if (startMarker.empty() || endMarker.empty()) {
        return std::string(defaultText);
    }
    std::size_t start = text.find(startMarker);
    if (start == std::string_view::npos) {
        return std::string(defaultText);
    }
    std::string_view rest = text.substr(start + startMarker.size());
    std::size_t end = rest.find(endMarker);
    if (end == std::string_view::npos) {
        return std::string(defaultText);
    }
    return std::string(rest.substr(0, end));
}

std::string GetTagValue(std::string_view tagFormat, int index, std::string_view text,
                        std::string_view defaultText) {
    std::string tag = Format(tagFormat, index);
    return TextBetween(text, "<" + tag + ">", "</" + tag + ">", defaultText);
}

std::string MakeTag(std::string_view tagFormat, int index, std::string_view value) {
    std::string tag = Format(tagFormat, index);
    return "<" + tag + ">" + std::string(value) + "</" + tag + ">";
}

std::string CapitalizeFirst(std::string_view s) {
    std::string out(s);
    if (!out.empty()) {
        out[0] = UpperCase(out.substr(0, 1))[0];
    }
    return out;
}

std::string FormatThousands(std::int64_t n) {
    // The sign goes before the digit groups: -1234 gives -1,234.
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : n;
    std::string digits = std::to_string(magnitude);
    for (int at = static_cast<int>(digits.size()) - 3; at >= 1; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return n < 0 ? "-" + digits : digits;
}

std::string CleanFileName(std::string_view s) {
    static constexpr std::string_view forbidden = "<>:\"/\\|?*{}";
    std::string out;
    for (char c : s) {
        if (forbidden.find(c) == std::string_view::npos) {
            out += c;
        }
    }
    out = ReplaceAll(out, "  ", " ");
    return Trim(out);
}

namespace {

// Every Old of S replaced once, left to right, the search going on after
// each inserted New (used when New holds Old, where searching the inserted
// text again would never end).
std::string ReplaceEachOnce(std::string_view s, std::string_view oldText,
                            std::string_view newText) {
    std::string r;
    r.reserve(s.size());
    std::size_t from = 0;
    for (std::size_t found; (found = s.find(oldText, from)) != std::string_view::npos;
         from = found + oldText.size()) {
        r.append(s.substr(from, found - from));
        r.append(newText);
    }
    r.append(s.substr(from));
    return r;
}

} // namespace

// Replacing the first Old and searching again from the start is the same as
// reading S once from left to right into the result and, whenever the result
// ends with Old, putting New back in front of the text still to be read in
// its place: the result never holds Old, so the Old it ends with is the first
// one of the whole text, and New read again finds every Old a replacement
// makes with the text before it. Each byte is read once, and once more for
// every replacement that puts it back, so the work grows with the text, not
// with its square.
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText) {
    if (oldText.empty() || oldText == newText) {
        return std::string(s);
    }
    if (newText.find(oldText) != std::string_view::npos) {
        return ReplaceEachOnce(s, oldText, newText);
    }
    std::string r;
    r.reserve(s.size());
    std::string pending; // New put back, read before the rest of S (reversed)
    std::size_t next = 0;
    while (!pending.empty() || next < s.size()) {
        if (!pending.empty()) {
            r.push_back(pending.back());
            pending.pop_back();
        } else {
            r.push_back(s[next++]);
        }
        if (r.back() == oldText.back() && std::string_view(r).ends_with(oldText)) {
            r.resize(r.size() - oldText.size());
            pending.append(newText.rbegin(), newText.rend());
        }
    }
    return r;
}

std::size_t LastPos(std::string_view text, std::string_view sub) {
    if (text.empty() || sub.empty() || sub.size() > text.size()) {
        return 0;
    }
    std::size_t found = text.rfind(sub);
    return found == std::string_view::npos ? 0 : found + 1;
}

namespace {

// The characters after which a word begins.
constexpr std::string_view TitleSeparators = " !#(),-.[]";

// Lower-case words that stay lower case inside a title, in this order.
constexpr std::string_view TitleSmallWords[] = {
    "a",  "an",   "the", "and", "but", "or",   "nor", "at",   "by", "for", "from",
    "in", "into", "of",  "off", "on",  "onto", "out", "over", "to", "up",  "with"};

// Verbs whose particle takes a capital like a word of its own, in this order.
constexpr std::string_view TitlePhrasalVerbs[] = {
    "Beat up",    "Blow out",  "Break down", "Break into",  "Break out", "Break up",  "Bring up",
    "Call off",   "Call on",   "Call up",    "Carry on",    "Come back", "Come down", "Come on",
    "Come out",   "Come over", "Do over",    "Fill in",     "Fill out",  "Find out",  "Get along",
    "Get around", "Get by",    "Get over",   "Get through", "Get up",    "Give back", "Give up",
    "Go along",   "Go away",   "Go on",      "Go over",     "Hand in",   "Hang up",   "Hold on",
    "Keep on",    "Keep up",   "Leave out",  "Let down",    "Look for",  "Look into", "Look like",
    "Look out",   "Look over", "Look up",    "Make out",    "Make up",   "Pack up",   "Pass out",
    "Pick out",   "Pick up",   "Put away",   "Put off",     "Put on",    "Put out",   "Put up",
    "Roll over",  "Run into",  "Run out",    "Run over",    "Show up",   "Step up",   "Take after",
    "Take back",  "Take off",  "Take on",    "Take up",     "Talk back", "Talk over", "Throw away",
    "Try on",     "Turn down", "Turn in",    "Turn off",    "Turn on",   "Use up",    "Wait on"};

// The extension of a name: from its last "." when no folder mark follows.
std::string TitleExtension(const std::string& s) {
    std::size_t dot = s.rfind('.');
    if (dot == std::string::npos || s.find_first_of("\\:/", dot) != std::string::npos) {
        return {};
    }
    return s.substr(dot);
}

// Upper-cases the first character and every character right after a
// separator; a digit or apostrophe in that place takes the turn unchanged.
void CapitalizeWords(std::string& s) {
    bool start = true;
    for (char& c : s) {
        if (TitleSeparators.find(c) != std::string_view::npos) {
            start = true;
        } else if (start) {
            c = UpperCase(std::string(1, c))[0];
            start = false;
        }
    }
}

// " word ": built by appending, because GCC 12 at -O3 warns falsely
// (-Wrestrict) where a literal is put in front of a temporary string.
std::string Framed(std::string_view left, std::string_view word, std::string_view right) {
    std::string framed;
    framed.reserve(left.size() + word.size() + right.size());
    framed.append(left).append(word).append(right);
    return framed;
}

void LowerSmallWords(std::string& s) {
    for (std::string_view word : TitleSmallWords) {
        std::string capital = CapitalizeFirst(word);
        s = ReplaceAll(s, Framed(" ", capital, " "), Framed(" ", word, " "));
        // A small word at the very end is lowered too, but never the first word.
        std::size_t p = LastPos(s, " " + capital);
        if (p > 1 && p == s.size() - word.size()) {
            s[p] = LowerCase(std::string(1, s[p]))[0];
        }
    }
    for (std::string_view word : TitleSmallWords) {
        s = ReplaceAll(s, Framed(" - ", word, " "), Framed(" - ", CapitalizeFirst(word), " "));
    }
}

void CapitalizeParticles(std::string& s) {
    for (std::string_view verb : TitlePhrasalVerbs) {
        std::size_t blank = verb.find(' ');
        std::string raised(verb);
        raised[blank + 1] = UpperCase(std::string(1, raised[blank + 1]))[0];
        if (s.starts_with(std::string(verb) + " ")) {
            s[blank + 1] = UpperCase(std::string(1, s[blank + 1]))[0];
        }
        s = ReplaceAll(s, Framed(" ", verb, " "), Framed(" ", raised, " "));
    }
}

} // namespace

std::string TitleCase(std::string_view text) {
    std::string s = Trim(LowerCase(text));
    std::string ext = TitleExtension(s);
    s = Trim(s.substr(0, s.size() - ext.size()));
    for (char& c : s) {
        if (c == '_') {
            c = ' ';
        } else if (static_cast<unsigned char>(c) == 180) {
            c = '\'';
        }
    }
    s = ReplaceAll(s, "  ", " ");
    CapitalizeWords(s);
    LowerSmallWords(s);
    CapitalizeParticles(s);
    return s + ext;
}

} // namespace tarvik
