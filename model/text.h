// Single-byte module texts, the shared CRC-32 and text made safe for a terminal.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace rkv {

// Reflected CRC-32, polynomial 0xEDB88320, register from 0xFFFFFFFF, no final
// inversion ("123456789" -> 0x340BC6D9).
uint32_t Crc32(const void* data, size_t size);
// Continues a running register over more bytes.
uint32_t Crc32Continue(uint32_t crc, const void* data, size_t size);
inline constexpr uint32_t kCrc32Init = 0xFFFFFFFFu;

// Encodes a user-interface text into the module's single-byte text: every
// character of Windows-1251 to its code (ASCII, А-я -> 0xC0-0xFF, Ё -> 0xA8,
// № -> 0xB9, dashes, quotes, ...), every other character to '?' (a character
// outside the basic plane is one character). So a text decoded from a module
// field writes back byte for byte. Writes at most `limit` characters, then a
// NUL.
void ToDeviceText(const QString& text, char* out, size_t limit);

// The bytes of a fixed text field up to the first NUL, or the whole field.
QByteArray FieldBytes(const char* field, size_t width);

// Windows-1251 to Unicode, with the program's own table (0x98, which has no
// character in the code page, reads as U+0098).
QString DecodeCp1251(const QByteArray& bytes);
// A fixed text field decoded.
QString FieldText(const char* field, size_t width);
template <size_t N>
QString FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Puts single-byte text into a fixed field: at most N-1 bytes, the rest NUL.
void PutFieldText(char* field, size_t width, const char* text);
template <size_t N>
void PutFieldText(char (&field)[N], const char* text) {
    PutFieldText(field, N, text);
}

// Unicode to Windows-1251 (characters without a code become '?').
QByteArray EncodeCp1251(const QString& text);
char EncodeCp1251Char(char32_t code);

// Text from a module, a file or the network as a terminal is given it: every
// character a terminal would act on instead of print is written as a visible
// escape. C0 controls and DEL become "\x1b" ("\n", "\r" and "\t" for the
// three common ones), C1 controls, the bidirectional embeddings, overrides,
// isolates and marks, the line and paragraph separators and an unpaired
// surrogate become "\u202e". Every other character, Cyrillic too, stays as it
// is (a backslash too: the escapes are for a person to read).
QString VisibleText(const QString& text);
// A text of several lines (a message): each line made visible, its line
// ends kept.
QString VisibleLines(const QString& text);

}  // namespace rkv
