#pragma once
// An address as the program shows it to the user (in the bottom panel's
// line and its tooltip, in a bar's question, among the address box's
// offers): the letters a page's address holds as UTF-8 codes ("%C3%AD")
// read as letters ("í"), and a host of Latin letters with diacritics in its
// own letters ("žluťoučký.cz"), wherever that cannot make the address read
// as another one. What is copied or opened is always the address itself.
#include <string>
#include <string_view>

namespace shownaddress {

// The address with its path, query and fragment read: a code of a letter,
// digit or "-_~" becomes that character, and the codes of a UTF-8 character
// become the character, but not blanks, control characters, characters that
// change the direction of text or are not seen, the delimiters of an address
// ("/?#[]@:&=+;,%" and the others), characters that pass for one of them,
// and marks that do not follow a letter. Bytes that are not UTF-8 stay codes.
// The scheme, a user name and the port stay as they are; the host is shown
// by shown_host().
std::string shown(std::string_view uri);

// A host name in IDNA form ("xn--luouk-uva4it5a4g.cz") in its own letters
// when it is written in Latin letters, with diacritics, alone; a host in
// another script, one that mixes scripts (a Cyrillic "а" among Latin
// letters) or holds a Latin letter that passes for a plain one (a dotless
// "ı") stays as it is, and so does anything else.
std::string shown_host(std::string_view host);

}  // namespace shownaddress
