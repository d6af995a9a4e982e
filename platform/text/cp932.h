// CP932 (Windows Shift-JIS) helpers. Text stays CP932 bytes everywhere except where it meets
// Qt; these are the crossing points.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tolvani {

// A byte from 0x81 to 0x9F or from 0xE0 to 0xFC starts a double-byte character.
constexpr bool isLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// What an undecodable character draws as: the geta mark, which Japanese text uses for it.
constexpr char16_t kReplacementChar = u'\u3013';

// Decodes CP932 through iconv. Every undecodable character (an invalid pair, a lone lead
// byte at the end, a byte that maps to nothing) becomes kReplacementChar and decoding goes on.
QString cp932ToUnicode(std::string_view bytes);

// Encodes into CP932. Characters without a CP932 form become '?', or the given CP932 bytes.
std::string unicodeToCp932(const QString& text);
std::string unicodeToCp932(const QString& text, std::string_view replacement);

// True when every character has a CP932 form.
bool encodableInCp932(const QString& text);

}  // namespace tolvani
