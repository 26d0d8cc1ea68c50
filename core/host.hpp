#pragma once
// What a run needs from the program that started it: the desktop program shows dialogs and
// a progress bar, the command line prints, tests record.
#include <string_view>

#include "core/errors.hpp"

namespace quadrigo {

class Host {
public:
    virtual ~Host() = default;

    // A message the user must see before the run goes on (or ends, when it stops the run).
    virtual void message(const Message& m) = 0;

    // The document being written (as "dd/mm/yyyy  number  description") and the part of
    // the input done so far, from 0 to 1.
    virtual void progress(std::string_view text, double fraction) = 0;

    // A text file the user reads before the run goes on; returns when the user is done.
    virtual void showLog(std::string_view path) = 0;

    // Whether the user asked the run to stop. Asked between documents (before each document
    // is written), from the thread of the run; a host that cannot be interrupted says no.
    virtual bool stopRequested() { return false; }
};

}  // namespace quadrigo
