/*
 * Turns the raw bytes of an XML file into a pugixml document after strict checks, and provides the
 * element lookups the invoice reader uses. XmlDocument::load picks the encoding from a BOM or the
 * declaration, checks UTF-8 or converts Latin-1 and windows-1252 into the member utf8_, and
 * refuses DOCTYPE. It then parses with pugixml, checks what lies outside the root, and walks the
 * tree for prefixes and references. Problems come back as text with a line and column from
 * positionText, and "" means success. References stay raw in the tree and are resolved only when
 * textOf reads text.
 */
#include "sources/fatturapa/xml.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quadrigo::fatturapa {
namespace {

// Byte order mark: when present it decides the encoding, and load removes it before parsing.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Comments and processing instructions are left out; white space between them is kept, so the
// text of an element is exact. References are resolved here, after they are checked.
constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_wconv_attribute | pugi::parse_eol | pugi::parse_ws_pcdata;

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII-only case folding, so "utf-8" matches "UTF-8"; bytes from 0x80 up must be equal.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

std::string hexByte(unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A byte in problem text, e.g. 233 gives "0xE9".
    return std::string("0x") + kDigits[c >> 4] + kDigits[c & 15];
}

// The value of the `encoding` pseudo-attribute of the XML declaration at the start of `text`,
// or "" when there is none.
std::string_view declaredEncoding(std::string_view text) {
    // Leading XML white space is allowed. The declaration must start with "<?xml" followed by
    // white space, so "<?xml-stylesheet" is not taken for one.
    std::size_t at = 0;
    while (at < text.size() && isXmlSpace(text[at])) ++at;
    text.remove_prefix(at);
    if (!text.starts_with("<?xml") || text.size() < 6 || !isXmlSpace(text[5])) return {};
    std::size_t end = text.find("?>");
    if (end == std::string_view::npos) return {};
    std::string_view declaration = text.substr(5, end - 5);
    // Reads name="value" pairs in order until `encoding`. With version="1.0"
    // encoding="ISO-8859-1", the first pair is dropped and the second returns ISO-8859-1. A
    // malformed pair, or no pairs left, gives "".
    for (;;) {
        std::size_t i = 0;
        while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
        std::size_t nameStart = i;
        while (i < declaration.size() && declaration[i] != '=' && !isXmlSpace(declaration[i])) ++i;
        std::string_view name = declaration.substr(nameStart, i - nameStart);
        while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
        if (name.empty() || i >= declaration.size() || declaration[i] != '=') return {};
        ++i;
        while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
        // Each value is closed by the same quote that opened it, single or double.
        std::size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::string_view::npos) return {};
        if (name == "encoding") return declaration.substr(i + 1, close - i - 1);
        declaration.remove_prefix(close + 1);
    }
}

// Whether a code point may appear in an XML 1.0 document.
bool isXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A word of eight bytes all in 0x20..0x7F: plain ASCII text, nothing to check.
bool plainAsciiWord(const char* p) {
    std::uint64_t w;
    // memcpy reads eight bytes without any alignment requirement.
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    // (w - kSpaces) & ~w sets the high bit of a byte below 0x20, and w has it set for a byte from
    // 0x80 up. Any high bit sends the word through the byte-by-byte path.
    return (((w - kSpaces) & ~w) | w) & kHigh ? false : true;
}

// The first problem of UTF-8 text as XML characters: an invalid sequence, or a character XML
// does not allow (a control character other than TAB, CR and LF, U+FFFE, U+FFFF).
std::string checkUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight plain bytes are skipped at once. The test needs eight bytes left, so the tail goes
        // byte by byte.
        if (i + 8 <= n && plainAsciiWord(text.data() + i)) {
            i += 8;
            continue;
        }
        unsigned char c = s[i];
        if (c < 0x80) {
            // C0 controls other than TAB, LF and CR are refused; 0x7F passes.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return "carattere di controllo " + hexByte(c) + " non ammesso in XML (" + positionText(text, i) + ")";
            ++i;
            continue;
        }
        // The lead byte gives the length: C2..DF two, E0..EF three, F0..F4 four. C0, C1, F5 and
        // up, and stray continuation bytes give 0 and fail. E.g. C3 A9 decodes to U+00E9.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        // The length must fit the remaining bytes before any continuation byte is read.
        bool ok = length != 0 && i + length <= n;
        std::uint32_t cp = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; ok && k < length; ++k) {
            ok = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        ok = ok && !(length == 3 && cp < 0x800) && !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) return "testo non valido in UTF-8 (" + positionText(text, i) + ", byte " + hexByte(c) + ")";
        // The ranges above were checked; this refuses what XML forbids, such as U+FFFE and U+FFFF.
        if (!isXmlChar(cp)) return "carattere non ammesso in XML (" + positionText(text, i) + ")";
        i += length;
    }
    return {};
}

// The windows-1252 characters of bytes 0x80-0x9F; 0 where the code page has none.
constexpr std::uint16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        // One to four bytes by range, e.g. 0xE9 gives C3 A9.
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Latin-1 or windows-1252 bytes as UTF-8; the problem, or "".
std::string decodeSingleByte(std::string_view bytes, Encoding encoding, std::string& out) {
    out.clear();
    // Reserves a little more than the input, because bytes from 0x80 up take two or three UTF-8
    // bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // Controls are refused here because the converted text does not go through checkUtf8.
        // Positions are 1-based byte numbers.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return "carattere di controllo " + hexByte(c) + " non ammesso in XML (byte " + std::to_string(i + 1) + ")";
        std::uint32_t cp = c;
        // Latin-1 bytes map to the same code point. Under windows-1252, bytes 0x80..0x9F go
        // through the table, and a zero entry is an error.
        if (encoding == Encoding::Windows1252 && c >= 0x80 && c <= 0x9F) {
            cp = kWindows1252[c - 0x80];
            if (cp == 0)
                return "il byte " + hexByte(c) + " non è un carattere windows-1252 (byte " + std::to_string(i + 1) + ")";
        }
        appendUtf8(out, cp);
    }
    return {};
}

bool isNameCharacter(char c) {
    // A loose test for entity names: ASCII letters, digits, '.', '-', '_', ':' and any byte from
    // 0x80 up.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':' || (static_cast<unsigned char>(c) & 0x80);
}

// The problem of a reference at the start of `text` ("&amp;", "&#233;", "&#xE9;"), or "" with
// `length` set to its length.
std::string checkReference(std::string_view text, std::size_t& length) {
    // `text` starts at '&'. "#x" (lower-case x only) starts a hex reference, "#" a decimal one,
    // and anything else a name.
    std::size_t end = 1;
    bool numeric = end < text.size() && text[end] == '#';
    bool hex = numeric && end + 1 < text.size() && text[end + 1] == 'x';
    end += numeric ? (hex ? 2 : 1) : 0;
    std::size_t first = end;
    std::uint32_t cp = 0;
    bool tooLarge = false;
    for (; end < text.size(); ++end) {
        char d = text[end];
        int v = -1;
        if (numeric) {
            v = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                                                 : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            if (v < 0) break;
            // Once the value passes 0x10FFFF it stops growing, so long digit runs cannot overflow
            // and are refused as too large.
            tooLarge = tooLarge || cp > 0x10FFFF;
            if (!tooLarge) cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        } else if (!isNameCharacter(d)) {
            break;
        }
    }
    // A reference needs at least one digit or name character and then ';'. "&;", "& " and "&amp"
    // at the end of the text all fail.
    if (end == first || end >= text.size() || text[end] != ';') return "carattere \"&\" che non inizia un riferimento";
    // `length` is set only when the reference is well formed, ';' included, e.g. 5 for "&amp;".
    length = end + 1;
    std::string reference(text.substr(0, length));
    if (!numeric) {
        std::string_view name = text.substr(1, end - 1);
        if (name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot") return {};
        return "riferimento \"" + reference +
               "\" non previsto (sono ammessi &lt; &gt; &amp; &apos; &quot; e i riferimenti numerici)";
    }
    if (tooLarge || !isXmlChar(cp)) return "riferimento \"" + reference + "\" a un carattere non ammesso in XML";
    return {};
}

// The first reference problem of character data or an attribute value.
std::string checkReferences(std::string_view text) {
    // The search resumes past the checked reference's ';', so "&amp;" is never searched again from
    // inside.
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at)) {
        std::size_t length = 0;
        if (std::string problem = checkReference(text.substr(at), length); !problem.empty()) return problem;
        at += length;
    }
    return {};
}

// Appends `text` with its references (already checked) resolved.
void appendResolved(std::string& out, std::string_view text) {
    // Relies on checkReferences having passed, so every '&' has a ';' and a valid body. E.g.
    // "a&lt;b&#233;" appends "a<b" and then C3 A9.
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&')) {
        out.append(text.substr(0, at));
        std::size_t semicolon = text.find(';', at);
        std::string_view body = text.substr(at + 1, semicolon - at - 1);
        if (body == "lt") out.push_back('<');
        else if (body == "gt") out.push_back('>');
        else if (body == "amp") out.push_back('&');
        else if (body == "apos") out.push_back('\'');
        else if (body == "quot") out.push_back('"');
        else {
            bool hex = body.size() > 1 && body[1] == 'x';
            // stoul reads the digits after "#" or "#x". The earlier check keeps the value within a
            // code point allowed in XML.
            appendUtf8(out, static_cast<std::uint32_t>(std::stoul(std::string(body.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10)));
        }
        text.remove_prefix(semicolon + 1);
    }
    out.append(text);
}

std::string parseProblem(const pugi::xml_parse_result& result) {
    // Maps pugixml statuses to messages; any other status keeps the library's description.
    switch (result.status) {
    case pugi::status_unrecognized_tag: return "tag non riconoscibile";
    case pugi::status_bad_pi: return "dichiarazione XML o istruzione di elaborazione non valida";
    case pugi::status_bad_comment: return "commento non valido";
    case pugi::status_bad_cdata: return "sezione CDATA non valida";
    case pugi::status_bad_doctype: return "dichiarazione DOCTYPE non valida";
    case pugi::status_bad_pcdata: return "testo non valido";
    case pugi::status_bad_start_element: return "tag di apertura non valido";
    case pugi::status_bad_attribute: return "attributo non valido";
    case pugi::status_bad_end_element: return "tag di chiusura non valido";
    case pugi::status_end_element_mismatch: return "tag di chiusura diverso da quello di apertura, o elemento non chiuso";
    case pugi::status_no_document_element: return "nessun elemento nel documento";
    case pugi::status_out_of_memory: return "memoria insufficiente";
    default: return result.description();
    }
}

bool startsAt(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
}

// Outside the root element a document holds only white space, comments and processing
// instructions (the XML declaration among them). `text` is a document pugixml has read.
std::string checkOutsideRoot(std::string_view text) {
    // Relies on pugixml having accepted `text`, so tags are balanced. Depth is tracked only to
    // know when the scan is outside the root.
    const std::size_t n = text.size();
    std::size_t i = 0;
    int depth = 0;
    bool rootSeen = false;
    auto skipPast = [&](std::string_view end) {
        std::size_t at = text.find(end, i);
        i = at == std::string_view::npos ? n : at + end.size();
    };
    while (i < n) {
        if (depth == 0) {
            while (i < n && isXmlSpace(text[i])) ++i;
            if (i == n) break;
            bool markup = text[i] == '<';
            if (markup && startsAt(text, i, "<!--")) {
                skipPast("-->");
                continue;
            }
            if (markup && startsAt(text, i, "<?")) {
                skipPast("?>");
                continue;
            }
            // After the root has closed, anything other than white space, comments and PIs is
            // reported.
            if (rootSeen) return "contenuto dopo l'elemento radice (" + positionText(text, i) + ")";
            // Before the root, text, "<!" declarations and end tags are refused; DOCTYPE was
            // already refused in load.
            if (!markup || startsAt(text, i, "<!") || startsAt(text, i, "</"))
                return "contenuto prima dell'elemento radice (" + positionText(text, i) + ")";
            rootSeen = true;
        } else {
            // Inside the root only '<' matters, and character data is skipped with memchr.
            const void* lt = std::memchr(text.data() + i, '<', n - i);
            if (!lt) break;
            i = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
            if (startsAt(text, i, "<!--")) {
                skipPast("-->");
                continue;
            }
            if (startsAt(text, i, "<![CDATA[")) {
                skipPast("]]>");
                continue;
            }
            if (startsAt(text, i, "<?")) {
                skipPast("?>");
                continue;
            }
            // An end tag lowers the depth, and at zero the scan is outside the root again.
            if (startsAt(text, i, "</")) {
                skipPast(">");
                --depth;
                continue;
            }
        }
        // A start tag: to its '>', past quoted attribute values.
        char quote = 0;
        // A '>' inside a quoted attribute value does not end the tag.
        std::size_t j = i + 1;
        for (; j < n; ++j) {
            if (quote) {
                if (text[j] == quote) quote = 0;
            } else if (text[j] == '"' || text[j] == '\'') {
                quote = text[j];
            } else if (text[j] == '>') {
                break;
            }
        }
        if (j >= n) break;
        // A tag ending in "/>" leaves the depth unchanged, so a root written as <a/> is closed at
        // once.
        if (text[j - 1] != '/') ++depth;
        i = j + 1;
    }
    return {};
}

// Namespaces and references across the tree: every prefix of an element or attribute name is
// declared on it or on an element around it, names have at most one colon, and every reference
// is one of the five predefined entities or a character XML allows.
std::string checkTree(const pugi::xml_document& document, std::string_view text) {
    std::vector<std::string_view> declared;  // prefixes declared by the open elements
    std::vector<std::size_t> marks;          // declared.size() when each open element began
    // offset_debug is negative when pugixml has no offset for the node, and the position is then
    // left out.
    auto where = [&](pugi::xml_node node) {
        std::ptrdiff_t offset = node.offset_debug();
        return offset < 0 ? std::string() : " (" + positionText(text, static_cast<std::size_t>(offset)) + ")";
    };
    auto isDeclared = [&](std::string_view prefix) {
        if (prefix == "xml") return true;
        for (std::string_view p : declared)
            if (p == prefix) return true;
        return false;
    };
    // The problem of a qualified name, or "".
    auto nameProblem = [&](std::string_view name) -> std::string {
        // Names without a colon pass. ":a", "a:" and "a:b:c" are invalid. The xmlns prefix
        // declares a namespace rather than using one.
        std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return {};
        if (colon == 0 || colon + 1 == name.size() || name.find(':', colon + 1) != std::string_view::npos)
            return "nome \"" + std::string(name) + "\" non valido";
        std::string_view prefix = name.substr(0, colon);
        if (prefix == "xmlns") return {};
        if (!isDeclared(prefix)) return "prefisso \"" + std::string(prefix) + "\" non dichiarato";
        return {};
    };

    // A pre-order walk without recursion, so the nesting depth does not grow the call stack.
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            // The mark is pushed and the element's own xmlns: declarations are added before its
            // name is checked, so an element may use a prefix it declares itself.
            marks.push_back(declared.size());
            for (pugi::xml_attribute a : node.attributes()) {
                std::string_view name = a.name();
                // A plain xmlns attribute declares no prefix.
                if (name.starts_with("xmlns:")) declared.push_back(name.substr(6));
            }
            if (std::string p = nameProblem(node.name()); !p.empty()) return p + where(node);
            for (pugi::xml_attribute a : node.attributes()) {
                if (std::string p = nameProblem(a.name()); !p.empty()) return p + where(node);
                if (std::string p = checkReferences(a.value()); !p.empty()) return p + where(node);
            }
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
        } else if (node.type() == pugi::node_pcdata) {
            // Only text nodes and attribute values are checked for references.
            if (std::string p = checkReferences(node.value()); !p.empty()) return p + where(node);
        }
        // Leaving `node` and the elements it closes, up to the next sibling.
        while (node) {
            if (node.type() == pugi::node_element) {
                // Leaving an element cuts `declared` back to its mark, dropping the prefixes it
                // declared.
                declared.resize(marks.back());
                marks.pop_back();
            }
            if (pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
            // Reaching the document node ends the walk.
            if (node.type() == pugi::node_document) node = pugi::xml_node();
        }
    }
    return {};
}

}  // namespace

// A BOM wins over the declaration, and no declaration means UTF-8. For an unknown label, `problem`
// is set and Utf8 is still returned, so callers must test `problem`.
Encoding encodingOf(std::string_view bytes, std::string& problem) {
    problem.clear();
    if (bytes.starts_with(kBom)) return Encoding::Utf8;
    std::string_view label = declaredEncoding(bytes);
    if (label.empty() || equalIgnoringCase(label, "UTF-8") || equalIgnoringCase(label, "UTF8")) return Encoding::Utf8;
    for (std::string_view latin1 : {"ISO-8859-1", "ISO8859-1", "latin1", "latin-1"})
        if (equalIgnoringCase(label, latin1)) return Encoding::Latin1;
    if (equalIgnoringCase(label, "windows-1252") || equalIgnoringCase(label, "cp1252")) return Encoding::Windows1252;
    problem = "codifica \"" + std::string(label) +
              "\" non gestita (sono lette UTF-8, ISO-8859-1 e windows-1252)";
    return Encoding::Utf8;
}

std::string positionText(std::string_view text, std::size_t offset) {
    if (offset > text.size()) offset = text.size();
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + offset - p)));
         ++p) {
        ++line;
        lineStart = static_cast<std::size_t>(p - text.data()) + 1;
    }
    std::size_t column = 1;
    for (std::size_t i = lineStart; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    return "riga " + std::to_string(line) + ", colonna " + std::to_string(column);
}

std::string XmlDocument::load(std::string_view bytes) {
    // Cleared first, so any failure leaves an empty document.
    document_.reset();
    std::string problem;
    Encoding encoding = encodingOf(bytes, problem);
    if (!problem.empty()) return problem;
    std::string_view text = bytes;
    if (encoding == Encoding::Utf8) {
        if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
        problem = checkUtf8(text);
    } else {
        // Converted text is kept in the member utf8_, which `text` views for the rest of this
        // call.
        problem = decodeSingleByte(bytes, encoding, utf8_);
        text = utf8_;
    }
    if (!problem.empty()) return problem;
    // No document type: no entity can expand.
    if (std::size_t at = text.find("<!DOCTYPE"); at != std::string_view::npos)
        return "dichiarazione DOCTYPE non ammessa (" + positionText(text, at) + ")";
    // Parsed as UTF-8, which the text now is on both paths, with any BOM already removed.
    pugi::xml_parse_result parsed = document_.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    // A negative parser offset is clamped to 0 before it is turned into a line and column.
    if (!parsed)
        return "XML non valido: " + parseProblem(parsed) + " (" +
               positionText(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0))) + ")";
    // These run only after a successful parse: checkOutsideRoot assumes balanced tags, and
    // checkTree needs the tree.
    if (problem = checkOutsideRoot(text); !problem.empty()) return problem;
    return checkTree(document_, text);
}

// "p:Numero" gives "Numero". The prefix is not resolved, so any prefix matches.
std::string_view localName(const char* name) {
    std::string_view n = name;
    std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
    // The first element child whose local name matches. A null parent or no match gives a null
    // node, which further lookups and textOf treat as absent.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
    return {};
}

pugi::xml_node descendant(pugi::xml_node node, std::initializer_list<std::string_view> path) {
    // A missing step gives a null node, and every later step stays null.
    for (std::string_view name : path) node = child(node, name);
    return node;
}

std::string textOf(pugi::xml_node element) {
    std::string raw;
    // Joins the resolved character data and the CDATA that come before the first child element.
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) break;
        if (c.type() == pugi::node_pcdata) appendResolved(raw, c.value());
        else if (c.type() == pugi::node_cdata) raw.append(c.value());
    }
    // Trims XML white space at both ends, so an element holding only spaces reads as "".
    std::size_t begin = 0, end = raw.size();
    while (begin < end && isXmlSpace(raw[begin])) ++begin;
    while (end > begin && isXmlSpace(raw[end - 1])) --end;
    std::string text;
    text.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        auto c = static_cast<unsigned char>(raw[i]);
        // Controls and DEL become spaces, e.g. a TAB inside a Numero.
        if (c < 0x20 || c == 0x7F) {
            text.push_back(' ');
        } else if (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(raw[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(raw[i + 1]) <= 0x9F) {
            // A C1 character is C2 followed by 80..9F; its two bytes become one space.
            text.push_back(' ');  // U+0080-U+009F
            ++i;
        } else {
            text.push_back(static_cast<char>(c));
        }
    }
    return text;
}

}  // namespace quadrigo::fatturapa
