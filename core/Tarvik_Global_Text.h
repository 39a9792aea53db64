#pragma once
// Text and number helpers shared by the whole program.
// Text is 8-bit, one byte a character; positions given to and returned by
// these routines are 1-based where the routine says so.
#include "core/Tarvik_Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik {

// ---- Format -------------------------------------------------------------
// One argument of Format: an integer, a floating-point number or a text.
struct FormatArg {
    std::variant<std::int64_t, double, std::string> value;
    FormatArg(int v) : value(std::int64_t{v}) {}
    FormatArg(long v) : value(std::int64_t{v}) {}
    FormatArg(long long v) : value(std::int64_t{v}) {}
    FormatArg(unsigned v) : value(std::int64_t{v}) {}
    FormatArg(unsigned long v) : value(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long long v) : value(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : value(v) {}
    FormatArg(const char* v) : value(std::string(v)) {}
    FormatArg(std::string v) : value(std::move(v)) {}
    FormatArg(std::string_view v) : value(std::string(v)) {}
};

// The program's one Format: "%d", "%x" (upper-case hex digits), "%s", "%.2f",
// "%%", with flags "-" and "0", a width and a precision ("%2.2d" pads a number
// with zeros to two digits, "%-30.30s" pads and cuts a text to 30). The
// pattern is always the program's own text; outside text goes in arguments.
// A missing or mismatched argument prints nothing for that specifier.
std::string FormatList(std::string_view pattern, const std::vector<FormatArg>& args);
template <class... A> std::string Format(std::string_view pattern, const A&... args) {
    return FormatList(pattern, std::vector<FormatArg>{FormatArg(args)...});
}

// ---- Numbers ------------------------------------------------------------
// Reads a 32-bit integer: leading blanks skipped, optional sign, decimal
// digits or hexadecimal after "$", "x", "X", "0x" or "0X". Anything else
// (empty, trailing junk, overflow) gives Default.
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);
// The same; false when the text is not a valid number.
bool TryStrToInt(std::string_view text, std::int32_t& value);
// The same, telling a number too large for 32 bits from a text that is no
// number at all; Value is set only for a Number.
enum class NumberText { Number, TooLarge, NotANumber };
NumberText ReadStrToInt(std::string_view text, std::int32_t& value);

// ---- Case and trimming (ASCII only) -------------------------------------
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
// Removes leading and trailing bytes of code 32 or less.
std::string Trim(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// 1-based position of Sub in Text from position From (1-based); 0 when none.
std::size_t Pos(std::string_view sub, std::string_view text, std::size_t from = 1);

// ---- Text files ---------------------------------------------------------
// Splits text into lines at CR LF, CR or LF.
StringList SplitLines(std::string_view text);
// Joins lines, each followed by CR LF.
std::string JoinLines(const StringList& lines);
// The same into Out (cleared first), whose memory is used again when it has
// room for the text.
void JoinLines(const StringList& lines, std::string& out);
// ---- The shared utilities ----------------------------------------------
int IndexOfInteger(const std::vector<std::int32_t>& values, std::int32_t value);
int IndexOfText(const StringList& items, std::string_view text);
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::string_view defaultText);
std::string GetTagValue(std::string_view tagFormat, int index, std::string_view text,
                        std::string_view defaultText);
std::string MakeTag(std::string_view tagFormat, int index, std::string_view value);
std::string CapitalizeFirst(std::string_view s);
std::string FormatThousands(std::int64_t n);
std::string CleanFileName(std::string_view s);
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
std::size_t LastPos(std::string_view text, std::string_view sub);
std::string TitleCase(std::string_view s);

} // namespace tarvik

// Most callers want the file and binary-record helpers too.
#include "core/Tarvik_Global_Binary.h"
#include "core/Tarvik_Global_Files.h"
