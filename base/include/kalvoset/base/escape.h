// The one escaping of outside text (file names, font names, bytes of a file) before it
// reaches a terminal as part of a message: nothing it holds can move the cursor, change the
// title or colours, or start a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace kalvoset {

// The text with every byte that a terminal would act on shown visibly:
//   ESC as \e, the C escapes \a \b \t \n \v \f \r, other C0 bytes and DEL as \xNN;
//   a byte that is no valid UTF-8 (a lone 0x9b, which some terminals take for CSI) as \xNN;
//   the C1 controls U+0080-U+009F and the characters that reorder or break lines (bidi
//   marks, embeddings, overrides and isolates, U+2028, U+2029) as \uXXXX;
//   a backslash as \\, so that the escaped text is never ambiguous.
// Everything else, valid UTF-8 included, is kept as it is.
std::string escape_for_terminal(std::string_view text);

// A title for a window or a terminal (a file name in it may hold anything): every control
// character (C0, DEL, C1), every character that reorders or breaks lines and every byte that
// is no valid UTF-8 becomes U+FFFD, so the title is valid UTF-8 that starts and ends nothing.
// With utf8 false (a terminal that takes ASCII only) each of them, and every other character
// past ASCII, becomes '?'.
std::string title_for_display(std::string_view title, bool utf8 = true);

}  // namespace kalvoset
