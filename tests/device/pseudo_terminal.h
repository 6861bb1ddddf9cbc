#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal a test plays the analyser's side of: write replies to
// Master, the program under test opens Path. Closed on destruction.
struct PseudoTerminal {
    int Master = -1;
    std::string Path;

    PseudoTerminal()
    {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0)
            return;
        char name[128] = {};
        if (::ptsname_r(Master, name, sizeof name) == 0)
            Path = name;
    }
    ~PseudoTerminal() { HangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Ok() const { return Master >= 0 && !Path.empty(); }
    void Send(const std::string& bytes) const
    {
        [[maybe_unused]] const ssize_t n = ::write(Master, bytes.data(), bytes.size());
    }
    // What the program has written so far (the master is read without waiting).
    std::string Received() const
    {
        ::fcntl(Master, F_SETFL, O_NONBLOCK);
        std::string got;
        char buf[512];
        for (ssize_t n; (n = ::read(Master, buf, sizeof buf)) > 0;)
            got.append(buf, std::size_t(n));
        return got;
    }
    void HangUp()
    {
        if (Master >= 0)
            ::close(Master);
        Master = -1;
    }
};
