#include "sheets/xml_stream.hpp"

#include <algorithm>
#include <cctype>

#include "sheets/reading.hpp"

namespace quadrigo::sheets {
namespace {

bool plainReadingOn = true;

constexpr std::size_t kMaxDepth = 256;  // no real part nests this deep
// Pieces small enough that the buffer, made once, stays in the processor's cache and in the
// same pages of memory for the whole part.
constexpr std::size_t kPiece = std::size_t{1} << 15;

bool endsName(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

ElementStream::ElementStream(PartReader& in, StreamSelection selection, std::uint64_t limit, std::string workbook,
                             std::string sheet)
    : in_(in),
      selection_(std::move(selection)),
      limit_(limit),
      workbook_(std::move(workbook)),
      sheet_(std::move(sheet)) {
    buffer_.reserve(2 * kPiece);  // a piece and what is kept of the one before
    more();
    if (buffer_.starts_with("\xFF\xFE") || buffer_.starts_with("\xFE\xFF"))
        failIn(workbook_, sheet_, {}, "la parte " + in_.name() + " è in codifica UTF-16, non gestita");
}

void ElementStream::malformed(const std::string& what) {
    std::string where = ", al byte " + std::to_string(base_ + pos_);
    failIn(workbook_, sheet_, {}, "la parte " + in_.name() + " non è un XML valido (" + what + where + ")");
}

bool ElementStream::more() {
    if (atEnd_) return false;
    std::size_t keep = captureStart_ != npos ? captureStart_ : pos_;
    if (keep > 0) {
        buffer_.erase(0, keep);
        base_ += keep;
        pos_ -= keep;
        if (captureStart_ != npos) captureStart_ -= keep;
    }
    if (captureStart_ != npos && buffer_.size() - captureStart_ > limit_) tooLarge();
    // A piece at least as large as what is kept: a long markup is scanned again only a few times.
    if (!in_.read(buffer_, std::max(kPiece, buffer_.size()))) {
        atEnd_ = true;
        return false;
    }
    return true;
}

std::size_t ElementStream::tokenEnd(std::size_t lt) {
    std::string_view b(buffer_);
    if (b.size() - lt < 9 && !atEnd_) return npos;  // enough to tell "<![CDATA[" from other markup
    auto startsWith = [&](std::string_view p) { return b.substr(lt, p.size()) == p; };
    auto past = [&](std::string_view close, std::size_t from) {
        std::size_t at = b.find(close, from);
        return at == npos ? npos : at + close.size();
    };
    if (startsWith("<?")) return past("?>", lt + 2);
    if (startsWith("<!--")) return past("-->", lt + 4);
    if (startsWith("<![CDATA[")) return past("]]>", lt + 9);
    if (startsWith("<!")) malformed("dichiarazione DOCTYPE non ammessa");
    for (std::size_t i = lt + 1; i < b.size(); ++i) {
        char c = b[i];
        if (c == '"' || c == '\'') {
            i = b.find(c, i + 1);  // '>' may stand inside an attribute value
            if (i == npos) return npos;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return npos;
}

bool ElementStream::isParent(std::string_view name) const {
    for (const std::string& p : selection_.parents)
        if (localName(name) == p) return true;
    return false;
}

// Inside the element being collected only its end tag matters, as pugixml then reads the rest:
// straight to it, unless a comment, a CDATA section or an instruction comes first (which may
// hide a tag), when the tags are followed one by one from where they were. True once past it.
bool ElementStream::skipToEndTag() {
    const std::string& name = open_.back();
    std::size_t scanned = 0;  // from pos_, which pieces read meanwhile keep in place
    for (;;) {
        std::size_t lt = buffer_.find('<', pos_ + scanned);
        // "</name" and the character after it.
        if (lt == npos || lt + 2 + name.size() >= buffer_.size()) {
            scanned = (lt == npos ? buffer_.size() : lt) - pos_;
            if (!more()) return false;  // followed one by one, the part's end is reported
            continue;
        }
        char kind = buffer_[lt + 1];
        if (kind == '!' || kind == '?') return false;
        if (kind == '/' && buffer_.compare(lt + 2, name.size(), name) == 0) {
            char after = buffer_[lt + 2 + name.size()];
            if (after == '>' || isSpace(after)) {
                std::size_t close = buffer_.find('>', lt + 2 + name.size());
                if (close == npos) {
                    scanned = lt - pos_;
                    if (!more()) return false;
                    continue;
                }
                pos_ = close + 1;
                open_.pop_back();
                return true;
            }
        }
        scanned = lt + 1 - pos_;
    }
}

bool ElementStream::next(std::span<char>& element) {
    atMarker_ = false;
    atStart_ = false;  // an element whose start was handed out is collected on
    if (afterSkip_) {
        afterSkip_ = false;
        if (nextSibling(element)) return true;
    }
    // The bytes before pos_ (the elements handed out) go when the next piece is read.
    for (;;) {
        if (captureStart_ != npos && open_.size() == captureDepth_ + 1 && skipToEndTag()) return handOut(element);
        std::size_t lt = buffer_.find('<', pos_);
        if (lt == npos) {
            pos_ = buffer_.size();  // text between tags: pugixml reads what is inside an element
            if (!more()) return endOfPart();
            continue;
        }
        pos_ = lt;
        std::size_t end = tokenEnd(lt);
        if (end == npos) {
            if (!more() && tokenEnd(pos_) == npos) malformed("la parte finisce dentro un tag");
            continue;
        }
        std::string_view token(buffer_.data() + lt, end - lt);
        if (token[1] == '?') {
            // Only UTF-8 parts are read; the XML declaration may say so or say nothing.
            if (token.starts_with("<?xml") && token.size() > 5 && isSpace(token[5])) {
                std::size_t enc = token.find("encoding");
                if (enc != npos) {
                    std::size_t q = token.find_first_of("\"'", enc);
                    std::size_t q2 = q == npos ? npos : token.find(token[q], q + 1);
                    std::string name = q2 == npos ? "" : lower(token.substr(q + 1, q2 - q - 1));
                    if (name != "utf-8" && name != "utf8")
                        failIn(workbook_, sheet_, {},
                               "la parte " + in_.name() + " è in codifica " + name + ", non gestita");
                }
            }
            pos_ = end;
            continue;
        }
        if (token[1] == '!') {  // comment or CDATA section
            pos_ = end;
            continue;
        }
        if (token[1] == '/') {
            std::string_view name = token.substr(2, token.size() - 3);
            while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
            if (open_.empty() || open_.back() != name)
                malformed("tag di chiusura </" + std::string(name) + "> inatteso");
            open_.pop_back();
            if (open_.empty()) rootClosed_ = true;
            pos_ = end;
            if (captureStart_ != npos && open_.size() == captureDepth_) return handOut(element);
            continue;
        }
        std::size_t nameEnd = 1;
        while (nameEnd < token.size() && !endsName(token[nameEnd])) ++nameEnd;
        std::string_view name = token.substr(1, nameEnd - 1);
        if (name.empty()) malformed("tag senza nome");
        if (open_.empty() && rootClosed_) malformed("elementi dopo la fine del documento");
        const bool marker = captureStart_ == npos && !selection_.marker.empty() && !open_.empty() &&
                            localName(name) == selection_.marker &&
                            localName(open_.back()) == selection_.markerParent;
        if (captureStart_ == npos && !open_.empty() && localName(name) == selection_.element &&
            isParent(open_.back())) {
            captureStart_ = lt;
            captureDepth_ = open_.size();
        }
        pos_ = end;
        const bool empty = token[token.size() - 2] == '/';  // <name ... />
        if (empty) {
            if (open_.empty()) rootClosed_ = true;
            if (captureStart_ != npos && open_.size() == captureDepth_) return handOut(element);
        } else {
            if (open_.size() >= kMaxDepth)
                malformed("elementi annidati oltre " + std::to_string(kMaxDepth) + " livelli");
            open_.emplace_back(name);
            if (captureStart_ == lt && handOutStarts_ && !marker) {
                atStart_ = true;
                offset_ = base_ + lt;
                element = std::span<char>(buffer_.data() + lt, buffer_.size() - lt);
                return true;
            }
        }
        if (marker) {
            if (end - lt > limit_) {
                captureStart_ = lt;
                tooLarge();
            }
            atMarker_ = true;
            offset_ = base_ + lt;
            element = std::span<char>(buffer_.data() + lt, end - lt);
            return true;
        }
    }
}

void ElementStream::tooLarge() {
    failIn(workbook_, sheet_, {},
           "un elemento <" + selection_.element + "> della parte " + in_.name() + " (al byte " +
               std::to_string(base_ + captureStart_) + ") supera il limite di " + sizeText(limit_));
}

bool ElementStream::plainReading() { return plainReadingOn; }

void ElementStream::setPlainReadingForTests(bool on) { plainReadingOn = on; }

void ElementStream::skip(std::size_t length) {
    atStart_ = false;
    pos_ = captureStart_ + length;
    if (length > limit_) tooLarge();
    sibling_ = std::move(open_.back());
    open_.pop_back();
    captureStart_ = npos;
    afterSkip_ = true;
}

// Rows and string items follow one another: right after one, the start tag of the next one of
// the same name, in the same parent, is handed out at once, without following the tags one by
// one. Anything else (text, a comment, another tag, the end of what is read) goes the general
// way.
bool ElementStream::nextSibling(std::span<char>& element) {
    const std::size_t lt = pos_, name = sibling_.size();
    if (buffer_.size() - lt < name + 2 || buffer_[lt] != '<' || buffer_.compare(lt + 1, name, sibling_) != 0)
        return false;
    const char after = buffer_[lt + 1 + name];
    if (after != '>' && after != ' ') return false;
    const std::size_t end = tokenEnd(lt);
    if (end == npos || buffer_[end - 2] == '/' || end - lt > limit_) return false;  // empty ones go the general way
    captureStart_ = lt;
    captureDepth_ = open_.size();
    open_.push_back(std::move(sibling_));
    pos_ = end;
    atStart_ = true;
    offset_ = base_ + lt;
    element = std::span<char>(buffer_.data() + lt, buffer_.size() - lt);
    return true;
}

std::span<char> ElementStream::whole() {
    std::span<char> element;
    next(element);  // the part's end inside the element stops with a message
    return element;
}

bool ElementStream::handOut(std::span<char>& element) {
    if (pos_ - captureStart_ > limit_) tooLarge();
    offset_ = base_ + captureStart_;
    element = std::span<char>(buffer_.data() + captureStart_, pos_ - captureStart_);
    captureStart_ = npos;
    return true;
}

bool ElementStream::endOfPart() {
    if (!open_.empty()) malformed("elemento <" + open_.back() + "> non chiuso alla fine della parte");
    if (!rootClosed_) malformed("la parte non contiene elementi");
    return false;
}

}  // namespace quadrigo::sheets
