// Place names as users type them: capital letters, digits and single
// blanks, at most 13 characters in a label. The one set of abbreviation
// rules: the data set builder forms the labels with them, and the lookup
// shortens a name typed in full the same way before it compares.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// "Winston-Salem" -> "WINSTON SALEM", "Coeur d'Alene" -> "COEUR D ALENE":
// letters upper case, accented Latin letters folded, anything else a blank,
// blanks folded and trimmed.
std::string clean_place_name(const std::string& raw);

// Letters with accents as their base letters, in place, wherever a name is
// read: UTF-8 (U+00C0-U+00FF its base letter, any other character of more
// than one byte a blank), a byte of ISO 8859-1 0xC0-0xFF that is no part of
// UTF-8, and the accented letters of code page 437 (the DOS character set:
// 0xA5 is N). Other bytes stay. "ESPA\xC3\x91OLA" and "ESPA\xA5OLA" become
// "ESPANOLA". Returns the new length; a text without bytes above 0x7F is
// left as it is.
size_t fold_accented_letters(char* text);

// A cleaned name fitted to 13 characters: unchanged when it fits, else
// shortened with the Postal Service's standard abbreviations (SAINT ST,
// FORT FT, MOUNT MT, SPRINGS SPGS ...) until it fits, and only then cut.
std::string shorten_place_name(const std::string& name);

// The name with the abbreviations applied, in order, until it fits 13
// characters; longer than 13 when they do not suffice (the label is then
// this, cut). A name that fits is returned as it is.
std::string abbreviate_place_name(const std::string& name);

// The first 13 characters of a name without trailing blanks: the key the
// exact lookup forms from a name typed in full.
std::string cut_place_name(const std::string& name);

// A harder shortening for a name whose ordinary label would be taken by
// another town: every abbreviation, then word endings (VILLE VL, BURG BG
// ...), then the longest word cut letter by letter. "" when nothing fits.
std::string squeeze_place_name(const std::string& name);

// Spellings a user may type for a cleaned name (SAINT / ST, FORT / FT,
// MOUNT / MT, SAINTE / STE swapped in every combination), as 13-character
// lookup keys (shortened and cut forms); the name's own label is included.
// Sorted, without duplicates.
std::vector<std::string> place_name_spellings(const std::string& name);

// The key two tables' spellings of one town share: a cleaned name with the
// swapped spellings in their short form (SAINT ST, FORT FT ...) and no
// blanks ("SAINT LOUIS" and "ST LOUIS" are STLOUIS, "MC KEES ROCKS" and
// "MCKEES ROCKS" MCKEESROCKS). Never cut.
std::string place_name_match_key(const std::string& name);

// Initial-letter bucket of a name: 0-25 for A-Z, 26 for anything else.
int place_name_bucket(const std::string& name);
