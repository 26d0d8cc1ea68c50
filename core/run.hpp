#pragma once
// One conversion run: the checks, the two import files, the source's converter, the closing
// message; its work tables and scratch files are its own and go with it.
#include <ctime>
#include <span>
#include <string>

#include "core/conversion.hpp"
#include "core/host.hpp"
#include "core/job.hpp"
#include "core/procedures.hpp"
#include "core/summary.hpp"

namespace quadrigo {

struct RunResult {
    bool completed = false;       // the run reached its closing message
    std::string closingMessage;   // "Fine elaborazione ..." (line breaks are carriage returns)
    RunSummary summary;           // what was written (documents, parties, ...), also when the run stopped
};

// Runs `job` with the converter of the procedure `procedures` lists for its code. Every check that
// can stop the run (the job's fields, the procedure, its input paths, the source's own
// checks) comes before anything is written, so a run that cannot start leaves the destination
// folder as it was. Every message (a failed check, a converter's own message, an error, a
// run that found no document) goes to `host` and ends the run. The two import files are put
// in place only when the run completes: a run that stops leaves the previous pair as it was,
// and its message says what the destination folder holds (see ImportFiles). The work tables
// live in memory and the scratch files in a private folder, deleted when the run ends: runs
// on several desks at once share nothing but the firm's tables.
RunResult run(const ConversionJob& job, Host& host, std::span<const Procedure> procedures);

// The closing message for a run that started and ended at these times.
std::string closingMessage(std::time_t start, std::time_t end);

// "dd/mm/yyyy hh:mm:ss", local time.
std::string dateTimeText(std::time_t t);

}  // namespace quadrigo
