#pragma once
// How a run stops: a check that fails, a converter's own message, or a value that does not
// convert. Each carries the Italian text to show and the job field to put the focus on.
#include <stdexcept>
#include <string>
#include <string_view>

namespace quadrigo {

enum class MessageKind { Information, Warning, Error };

// The fields of a conversion job a message can send the user back to.
enum class JobField { None, VatNumber, Year, Input, Input2, Destination, Series, CompanyCode };

struct Message {
    MessageKind kind = MessageKind::Information;
    std::string text;  // line breaks are single carriage returns
    JobField focus = JobField::None;
};

// Thrown to stop a run with a message. Nothing after it is written; the import files keep
// every line written before it.
class RunStopped : public std::runtime_error {
public:
    explicit RunStopped(Message m) : std::runtime_error(m.text), message_(std::move(m)) {}
    const Message& message() const { return message_; }

private:
    Message message_;
};

// A value that does not fit the record being built: the run names the document it belongs to.
class RecordError : public RunStopped {
public:
    using RunStopped::RunStopped;
};

// Where a bad value was read.
struct Location {
    std::string file;
    long line = 0;       // from 1; 0 when the value has no line
    std::string field;   // the field's name as the user knows it
};

// An error inside a converter: `problem` at `where`, e.g.
// Errore nel file "x.txt", riga 3, campo "totale documento": il valore "12a" non è un numero.
[[noreturn]] void failAt(const Location& where, std::string_view problem);

// The usual `failAt` for a text that does not convert to a number.
[[noreturn]] void failNotANumber(const Location& where, std::string_view text);

// A value that does not fit a record of the current document.
[[noreturn]] void failRecord(std::string text);

// An error with a message of its own (no location).
[[noreturn]] void fail(std::string text, JobField focus = JobField::None);

}  // namespace quadrigo
