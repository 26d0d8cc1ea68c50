/*
 * Reserves the destination folder for one run with an exclusive flock on a lock file there, and
 * writes the holder into that file as name=value lines so that a run kept out can name them. take
 * opens or creates the file and tries the lock without waiting. When another process holds it,
 * take reads the holder and stops the run. When the locked file is no longer the one the name
 * leads to, take tries again. The destructor unlinks the name before closing, so the lock is
 * released only after the name is gone.
 */
#include "core/destination_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.hpp"
#include "core/system_text.hpp"

namespace quadrigo {
namespace {

bool sameFile(int fd, const std::string& path) {
    // Uses lstat so that a symbolic link at the name never matches; the two must agree on both
    // device and inode.
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The holder as the lock file keeps it: one "name=value" line each.
std::string holderText(const DestinationHolder& h) {
    auto line = [](std::string_view name, std::string value) {
        for (char& c : value)
            if (c == '\n' || c == '\r') c = ' ';
        return std::string(name) + "=" + value + "\n";
    };
    return line("postazione", h.desk) + line("cliente", h.client) + line("inizio", h.started);
}

DestinationHolder readHolder(int fd) {
    DestinationHolder h;
    char bytes[4096];
    ssize_t got;
    // Reads at most 4096 bytes from offset 0 and retries on EINTR; a failed read leaves the holder
    // empty.
    do got = ::pread(fd, bytes, sizeof bytes, 0);
    while (got < 0 && errno == EINTR);
    std::string_view text(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The holder may still be writing; a line with no newline yet is dropped rather than read
        // half-written.
        if (end == std::string_view::npos) break;  // a line not yet written whole
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
        // Unknown names are ignored, and a repeated name keeps its last value.
        if (name == "postazione") h.desk = value;
        else if (name == "cliente") h.client = value;
        else if (name == "inizio") h.started = value;
    }
    return h;
}

}  // namespace

std::string destinationInUseMessage(const std::string& folder, const DestinationHolder& holder) {
    std::string who;
    auto add = [&](std::string_view label, const std::string& value) {
        // Only the details that are present are joined: desk and start alone give "da <desk>,
        // iniziata il <start>".
        if (!value.empty()) who += (who.empty() ? "" : ", ") + std::string(label) + value;
    };
    add("da ", holder.desk);
    add("per ", holder.client);
    add("iniziata il ", holder.started);
    // Line breaks are single carriage returns, as every Message text uses.
    return "Nella cartella destinazione " + folder + " è già in corso un'altra conversione" +
           (who.empty() ? std::string() : " (" + who + ")") +
           ".\rAttendere che finisca, poi ripetere la conversione: due conversioni nella stessa cartella "
           "mescolerebbero i loro file.";
}

void DestinationLock::take(const std::string& folder, const DestinationHolder& holder) {
    std::string path = (folder.empty() ? std::string(".") : folder);
    // An empty folder means the current one, so the path becomes "./IMPVLM.TXT.in-uso".
    if (path.back() != '/') path.push_back('/');
    path.append(kDestinationLockName);
    // The loop repeats only when the file it locked was replaced under the name; after 100 tries
    // the run stops.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_NOFOLLOW makes the open fail on a symbolic link at the name; the 0666 mode is further
        // reduced by the umask.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0)
            fail("Impossibile scrivere nella cartella destinazione " + folder + ": " + systemErrorText(errno),
                 JobField::Destination);
        int locked;
        do locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        // Only EWOULDBLOCK means another holder; any other failure of flock goes on and the run
        // proceeds without the lock.
        if (locked != 0 && errno == EWOULDBLOCK) {
            DestinationHolder other = readHolder(fd);
            ::close(fd);
            // A Warning rather than an Error, with the focus on the destination so the user can
            // choose another folder.
            throw RunStopped({MessageKind::Warning, destinationInUseMessage(folder, other), JobField::Destination});
        }
        // The run before may have deleted the file between our open and our lock: only the file
        // the name leads to counts.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        // Best effort: the lock holds without its note, and a run kept out then names no one.
        std::string text = holderText(holder);
        // Truncating first means a shorter text leaves no tail of an earlier holder's lines behind
        // it.
        bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
        (void)noted;
        fd_ = fd;
        path_ = path;
        return;
    }
    fail("Impossibile bloccare la cartella destinazione " + folder + ": troppe conversioni concorrenti.",
         JobField::Destination);
}

DestinationLock::~DestinationLock() {
    // Nothing to release when take never succeeded.
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // while still locked: a run waiting for it opens the name afresh
    ::close(fd_);
}

}  // namespace quadrigo
