/*
 * Converts between the byte strings kept by the core and the tables and the Qt text the windows
 * show. Decoding tries UTF-8 and falls back to Latin-1, encoding always gives UTF-8, and fitBytes
 * trims that UTF-8 to a byte width.
 */
#include "app/text.hpp"

#include <QStringDecoder>

namespace quadrigo::app {

QString fromBytes(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text) { return text.toStdString(); }

std::string fitBytes(const QString& text, int width) {
    std::string bytes = toBytes(text);
    // A negative width means no limit.
    if (width < 0 || bytes.size() <= static_cast<std::size_t>(width)) return bytes;
    // For example "aé" (bytes 61 C3 A9) at width 2: bytes[2] is A9, a continuation byte, so end
    // steps back to 1 and only "a" is kept.
    std::size_t end = static_cast<std::size_t>(width);
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.resize(end);
    return bytes;
}

QString messageText(std::string_view text) {
    QString shown = fromBytes(text);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace quadrigo::app
