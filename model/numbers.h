// Numbers as the program reads and prints them: the one pair of helpers for
// every number a user types, a page or report shows, or the command-line tool
// writes. They never ask the C library's locale, so a desktop whose locale
// writes a decimal comma (ru_RU, de_DE) reads "2.5" as 2.5 and prints 2.50,
// not 2 and "2,50". A comma the user types reads as the decimal point.
#pragma once

#include <QByteArray>
#include <QString>

namespace rkv {

// ---- Reading --------------------------------------------------------------

// A decimal integer: leading white space skipped, an optional sign, then
// digits up to the first other character; 0 when there are no digits. A
// value beyond the int range is clamped to it.
int ReadDecimalInt(const QString& text);

// A decimal number with an optional fraction and exponent: leading white
// space skipped, the longest number at the start taken, a text without a
// number reads 0. A comma reads as the decimal point, since Russian users
// type "2,5" for 2.5. Hexadecimal forms, "inf" and "nan" are not numbers
// here; a value too large for a float reads as an infinity (so any range
// check refuses it), one too small as 0.
float ReadDecimalFloat(const QString& text);

// ---- Printing -------------------------------------------------------------

// `value` in fixed notation with `decimals` digits after a point, as
// "%.<decimals>f" prints it in the C locale ("-0.50", "100", "nan", "inf").
QByteArray FixedAscii(double value, int decimals);
QString FixedText(double value, int decimals);

// A count in a Russian sentence: its digits in groups of three from the
// right, a space between them ("1 532", "15"), and the form of the noun that
// goes with it: `one` after 1, 21, 101 ("1 ответ"), `few` after 2-4, 22-24
// ("2 ответа"), `many` after 0, 5-20, 25 ("5 ответов", "11 ответов").
QString GroupedDigits(qint64 count);
QString CountText(qint64 count, const char* one, const char* few, const char* many);

// ---- The process ----------------------------------------------------------

// Sets the C library's numeric locale to "C", as Qt advises after the
// application object has taken the desktop's locale into the C library. A
// second line of defence for code outside the program (Qt, libraries): the
// program's own numbers go through the helpers above and need no such step.
void UseCNumericLocale();

}  // namespace rkv
