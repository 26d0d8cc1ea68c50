#pragma once
// The XML inside an invoice file. A file is told by its bytes, never by its name: XML as it is,
// a signed envelope (CMS signedData, DER or BER: ".p7m"), or the base64 text of one, opened
// layer by layer until the XML appears. Signatures and certificates are never checked: the
// envelope is only opened, by OpenSSL.
#include <string>
#include <string_view>

namespace quadrigo::fatturapa {

// At most this many envelopes and base64 texts, one inside the other, before the XML.
inline constexpr int kMaxLayers = 4;

// The envelopes of one file, opened into buffers that live as long as this value and are
// reused from file to file.
class EnvelopeOpener {
public:
    // The XML inside `bytes` (a view of `bytes` or of a buffer of this value), or the problem
    // when there is none: `problem` is set and the view is empty.
    std::string_view open(std::string_view bytes, std::string& problem);

private:
    std::string buffers_[2];
};

// The content of a CMS signedData structure (DER or BER) without checking its signature, or
// the problem ("" when it opened).
std::string openSignedData(std::string_view der, std::string& content);

// Base64 text without white space, with its "=" padding, decoded; false when the length or
// the padding is wrong or a character is not of base64.
bool decodeBase64(std::string_view text, std::string& out);

}  // namespace quadrigo::fatturapa
