#pragma once
// Between the bytes the core and the tables keep and the text the windows show.
#include <QString>

#include <string>
#include <string_view>

namespace quadrigo::app {

// Bytes as text: UTF-8 when they are valid UTF-8 (what this program writes), otherwise
// Latin-1, so that tables and exports written by Windows programs still read sensibly.
QString fromBytes(std::string_view bytes);

// Text as the bytes the program stores: UTF-8.
std::string toBytes(const QString& text);

// The UTF-8 bytes of `text`, cut at a character boundary to at most `width` bytes (a table
// field never receives half a character).
std::string fitBytes(const QString& text, int width);

// A message of the core (line breaks are single carriage returns) as dialog text.
QString messageText(std::string_view text);

}  // namespace quadrigo::app
