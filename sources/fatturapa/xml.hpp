#pragma once
// The XML of one invoice: its encoding turned into UTF-8, checked as a conforming XML 1.0 parser
// with namespaces checks it, and parsed by pugixml. Elements are found by their local name,
// whatever their prefix or namespace.
#include <pugixml.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace quadrigo::fatturapa {

enum class Encoding { Utf8, Latin1, Windows1252 };

// The encoding of XML bytes: a UTF-8 byte order mark means UTF-8; otherwise the XML
// declaration's `encoding`, UTF-8 when there is none. An encoding that is not read gives the
// problem in `problem`.
Encoding encodingOf(std::string_view bytes, std::string& problem);

// "riga 3, colonna 15": where byte `offset` of UTF-8 text is, the column counted in characters.
std::string positionText(std::string_view text, std::size_t offset);

class XmlDocument {
public:
    // Decodes `bytes`, checks them and parses them; the problem, or "" when the document is
    // ready. The document replaces the previous one.
    std::string load(std::string_view bytes);
    pugi::xml_node root() const { return document_.document_element(); }

private:
    std::string utf8_;  // the text in UTF-8, for the encodings that need decoding
    pugi::xml_document document_;
};

// The name after the prefix: "p:FatturaElettronica" -> "FatturaElettronica".
std::string_view localName(const char* name);

// The first child element of that local name, or an empty node.
pugi::xml_node child(pugi::xml_node parent, std::string_view name);
// The first child at each step of a path of local names.
pugi::xml_node descendant(pugi::xml_node node, std::initializer_list<std::string_view> path);

// The text of an element: its character data before its first child element (text and CDATA
// joined, references resolved, comments and processing instructions left out), XML white
// space taken off both ends, every character U+0000-U+001F and U+007F-U+009F made a space.
// An empty node has empty text.
std::string textOf(pugi::xml_node element);

}  // namespace quadrigo::fatturapa
