#pragma once
// One conversion run: validation, the two import files, dispatch to the source's converter,
// the closing message.
#include <ctime>
#include <span>
#include <string>

#include "core/conversion.hpp"
#include "core/host.hpp"
#include "core/job.hpp"

namespace quadrigo {

using ConverterFn = void (*)(Conversion&);

struct ConverterEntry {
    int code;
    ConverterFn convert;
};

struct RunResult {
    bool completed = false;       // the run reached its closing message
    std::string closingMessage;   // "Fine elaborazione ..." (line breaks are carriage returns)
    long documents = 0;           // documents written to IMPVLM.TXT
    long parties = 0;             // party records written to IMPCFVLM.TXT
};

// Runs `job` with the converter `converters` lists for its procedure code. Every message
// (a failed check, a converter's own message, an error) goes to `host` and ends the run.
RunResult run(const ConversionJob& job, Host& host, std::span<const ConverterEntry> converters);

// The closing message for a run that started and ended at these times.
std::string closingMessage(std::time_t start, std::time_t end);

// "dd/mm/yyyy hh:mm:ss", local time.
std::string dateTimeText(std::time_t t);

}  // namespace quadrigo
