#pragma once
// One run at a time into a destination folder. A run holds "IMPVLM.TXT.in-uso" in the folder
// locked (flock: honoured across the desks of a shared folder, released by the system when the
// process ends however it ends) for its whole length, with who is converting written inside;
// a second run into the same folder stops at once with that, before it reads anything, and the
// pair in place stays as it was. The file goes when the run ends; one left by a run that was
// killed is unlocked, and the next run simply takes it.
#include <ctime>
#include <string>
#include <string_view>

namespace quadrigo {

inline constexpr std::string_view kDestinationLockName = "IMPVLM.TXT.in-uso";

// Who holds a destination: what the user of another desk needs to read.
struct DestinationHolder {
    std::string desk;     // "mario sul computer ufficio2"
    std::string client;   // the client's name or company VAT number
    std::string started;  // dd/mm/yyyy hh:mm:ss
};

class DestinationLock {
public:
    DestinationLock() = default;
    // Releases the folder: the lock file is deleted, then unlocked.
    ~DestinationLock();
    DestinationLock(const DestinationLock&) = delete;
    DestinationLock& operator=(const DestinationLock&) = delete;

    // Takes `folder` for this run, writing `holder` into the lock file, or stops the run
    // (RunStopped) with a message naming who is converting there. A folder whose file system
    // has no locks is written unlocked.
    void take(const std::string& folder, const DestinationHolder& holder);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;
};

// The message of a run that found `folder` taken by `holder` (whose details may be empty when
// its run had not written them yet).
std::string destinationInUseMessage(const std::string& folder, const DestinationHolder& holder);

}  // namespace quadrigo
