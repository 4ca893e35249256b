#include "platform/cp437.h"

namespace {

// Glyphs of codes 0-31 (control codes drawn as pictures) and 127-255.
constexpr char32_t kLow[32] = {
    U'\0', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼'};

constexpr char32_t kHigh[129] = {
    U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0'};

struct Alias {
  char32_t character;
  int code;
};
constexpr Alias kAliases[] = {
    {U'\u03B2', 0xE1},  // Greek small beta drawn as the sharp s
    {U'\u03BC', 0xE6},  // Greek small mu
    {U'\u2126', 0xEA},  // ohm sign
    {U'\u2205', 0xED},  // empty set, drawn as phi
    {U'\u220A', 0xEE},  // small element of
    {U'\u2211', 0xE4},  // n-ary summation
};

}  // namespace

char32_t cp437_to_unicode(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code < 127) return static_cast<char32_t>(code);
  return kHigh[code - 127];
}

int unicode_to_cp437(char32_t character) {
  if (character < 128) return static_cast<int>(character);
  for (int code = 1; code < 32; ++code)
    if (kLow[code] == character) return code;
  for (int i = 0; i < 129; ++i)
    if (kHigh[i] == character) return 127 + i;
  for (const Alias& alias : kAliases)
    if (alias.character == character) return alias.code;
  return -1;
}

namespace {

// Base letters of 0x80-0xA5; '.' for a byte that is no letter.
constexpr char kAccentedBase[0xA6 - 0x80 + 1] = "CUEAAAACEEEIIIAAEAAOOOUUYOU.....AIOUNN";

}   // namespace

char cp437_base_letter(uint8_t code) {
  if (code < 0x80 || code > 0xA5) return 0;
  const char base = kAccentedBase[code - 0x80];
  return base == '.' ? 0 : base;
}

uint8_t cp437_upper_letter(uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<uint8_t>(code - 'a' + 'A');
  if (code >= 'A' && code <= 'Z') return code;
  switch (code) {
    case 0x81: return 0x9A;   // ü Ü
    case 0x82: return 0x90;   // é É
    case 0x84: return 0x8E;   // ä Ä
    case 0x86: return 0x8F;   // å Å
    case 0x87: return 0x80;   // ç Ç
    case 0x91: return 0x92;   // æ Æ
    case 0x94: return 0x99;   // ö Ö
    case 0xA4: return 0xA5;   // ñ Ñ
    case 0x80:
    case 0x8E:
    case 0x8F:
    case 0x90:
    case 0x92:
    case 0x99:
    case 0x9A:
    case 0xA5: return code;   // capitals already
    default: break;
  }
  return static_cast<uint8_t>(cp437_base_letter(code));
}
