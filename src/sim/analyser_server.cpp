/*
 * Serves a simulated analyser on a pseudo-terminal. Bytes read from the master end are split into
 * `$...;` commands, each handed to the simulated bridge. The bridge's replies are queued with the
 * time each becomes due, paced by the link schedule when one is set, and written once that time
 * comes. Run is a single loop that does several things: it switches faults and hang-ups on a
 * timeline measured from construction, and it sleeps in ppoll until the next due event, terminal
 * input or a byte on the stop pipe. Open must succeed before Run, and RequestStop ends Run.
 */
#include "sim/analyser_server.h"

#include "sim/scaled_time.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A command that could still go on ("$V;" may be the start of "$V;;", the
// full scale 11) is taken as it stands when nothing follows within this.
constexpr auto CommandPause = 5ms;
// Bytes that never become a command are dropped after this many.
constexpr std::size_t MaxCommandBytes = 64;

// Truncates toward zero: 0.0025 s gives 2500 µs.
std::chrono::microseconds Seconds(double s)
{
    return std::chrono::microseconds(std::int64_t(s * 1e6));
}

}  // namespace

AnalyserServer::AnalyserServer(const SimOptions& options)
    : options_(options),
      time_(std::make_shared<ScaledTimeSource>(options.SpeedUp)),
      bridge_(time_, options.Scene, options.Seed, options.SetUp)
{
    // If pipe2 fails both ends become -1: RequestStop then writes nothing, and ppoll ignores the
    // negative descriptor, so Run can no longer be stopped this way.
    if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe_[0] = stopPipe_[1] = -1;
    // Fills handle_, which every later Write, Read and BytesWaiting call on the bridge uses.
    bridge_.OpenBySerialNumber(SimulatedBridge::SerialNumber, handle_);
    // The origin for FaultAt, FaultFor, HangUpAt and HangUpFor, counted in wall-clock time.
    started_ = Clock::now();
}

AnalyserServer::~AnalyserServer()
{
    CloseTerminal();
    for (int fd : stopPipe_)
        if (fd >= 0)
            ::close(fd);
}

void AnalyserServer::RequestStop()
{
    const char c = 'x';
    // One byte is enough: Run returns as soon as the read end is readable, without draining it.
    if (stopPipe_[1] >= 0)
        [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &c, 1);
}

bool AnalyserServer::OpenTerminal()
{
    // Non-blocking, so the read loop in TakeInput and the write loop in SendDue stop instead of
    // waiting when there is nothing to read or no room.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        std::fprintf(stderr, "tolvane-sim: no pseudo-terminal: %s\n", std::strerror(errno));
        CloseTerminal();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        CloseTerminal();
        return false;
    }
    // Kept for announcing, for the link, and for CloseTerminal to recognise its own link.
    path_ = name;
    // Our own hold on the terminal: while it is open the program may close
    // and reopen its side without the terminal hanging up. It also puts the
    // terminal into raw mode before anyone can write, so no byte is echoed.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) {
        CloseTerminal();
        return false;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    // Anything left from a terminal that hung up is not carried to the new one.
    input_.clear();
    output_.clear();
    PointLink();
    return true;
}

void AnalyserServer::CloseTerminal()
{
    if (options_.LinkPath && !path_.empty()) {
        // Only our own link goes: a path someone else has taken stays.
        char target[256] = {};
        // readlink does not terminate the string, so only the n bytes it returns are compared.
        const ssize_t n = ::readlink(options_.LinkPath->c_str(), target, sizeof target - 1);
        if (n > 0 && path_ == std::string(target, std::size_t(n)))
            ::unlink(options_.LinkPath->c_str());
    }
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // Reset so a second call, such as a hang-up followed by the destructor, closes nothing twice.
    slave_ = master_ = -1;
    // Replies still queued for a closed terminal are dropped, not delivered later.
    output_.clear();
}

void AnalyserServer::PointLink()
{
    if (!options_.LinkPath)
        return;
    // Made beside it and renamed over it, so the link is never missing or
    // half made while it moves.
    const std::string temporary = *options_.LinkPath + ".new";
    ::unlink(temporary.c_str());
    // symlink fails on an existing path, which is why a leftover `.new` is removed first; rename
    // then replaces the link in one step.
    if (::symlink(path_.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), options_.LinkPath->c_str()) != 0)
        std::fprintf(stderr, "tolvane-sim: cannot link %s: %s\n", options_.LinkPath->c_str(),
                     std::strerror(errno));
}

bool AnalyserServer::Open(std::string& path)
{
    if (!OpenTerminal())
        return false;
    path = path_;
    return true;
}

void AnalyserServer::Carry(const std::string& command)
{
    std::size_t written = 0;
    // The count written is not checked. Replies are collected at once, so their due times start
    // from when the command arrived.
    bridge_.Write(handle_, std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size()),
                  written);
    CollectReplies();
}

void AnalyserServer::CollectReplies()
{
    std::size_t waiting = 0;
    if (bridge_.BytesWaiting(handle_, waiting) != BridgeOk || waiting == 0)
        return;
    std::vector<std::uint8_t> reply(waiting);
    std::size_t got = 0;
    bridge_.Read(handle_, reply, got);
    reply.resize(got);

    const Clock::time_point now = Clock::now();
    if (!options_.Link) {
        output_.push_back({now, std::move(reply)});
        return;
    }
    // The chip sends one reply after the other, never two at once.
    const Clock::time_point start = output_.empty() ? now : std::max(now, output_.back().Due);
    std::size_t offset = 0;
    // The reply is cut into consecutive slices, each as long as its packet's Bytes and due at
    // start plus its After.
    for (const LinkPacket& p : ScheduleReply(*options_.Link, reply.size())) {
        output_.push_back({start + p.After, {reply.begin() + std::ptrdiff_t(offset),
                                             reply.begin() + std::ptrdiff_t(offset + p.Bytes)}});
        offset += p.Bytes;
    }
}

void AnalyserServer::TakeInput()
{
    char chunk[512];
    const Clock::time_point now = Clock::now();
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        // Stops at end of data or when the non-blocking read has nothing more to give.
        if (n <= 0)
            break;
        input_.append(chunk, std::size_t(n));
        // The pause before taking a bare "$V;" is measured from the last byte received.
        inputSince_ = now;
    }
    for (;;) {
        // Bytes before a '$' are never part of a command and are discarded, as is all input when
        // there is no '$'.
        const std::size_t start = input_.find('$');
        if (start == std::string::npos) {
            input_.clear();
            return;
        }
        input_.erase(0, start);
        if (input_.rfind("$V;", 0) == 0) {
            if (input_.size() == 3) {
                // Run calls TakeInput again while input_ is exactly "$V;", and NextEvent wakes it
                // once the pause is over.
                if (now - inputSince_ < CommandPause)
                    return;  // it may still become "$V;;"
                Carry("$V;");
                input_.clear();
                return;
            }
            // "$V;;$X;" carries "$V;;" and leaves "$X;". "$V;$X;" carries "$V;" because the fourth
            // byte is '$'.
            const std::size_t length = input_[3] == ';' ? 4 : 3;
            Carry(input_.substr(0, length));
            input_.erase(0, length);
            continue;
        }
        // Any other command runs to the first ';'.
        const std::size_t end = input_.find(';', 1);
        if (end == std::string::npos) {
            // A partial command of up to 64 bytes waits for more input; a longer one is dropped.
            if (input_.size() > MaxCommandBytes)
                input_.clear();
            return;
        }
        Carry(input_.substr(0, end + 1));
        input_.erase(0, end + 1);
    }
}

void AnalyserServer::SendDue()
{
    const Clock::time_point now = Clock::now();
    while (master_ >= 0 && !output_.empty() && output_.front().Due <= now) {
        std::vector<std::uint8_t>& bytes = output_.front().Bytes;
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n <= 0)
            return;  // the terminal is full; POLLOUT brings us back
        // A partial write keeps the remaining bytes at the front, to be sent before anything
        // later.
        bytes.erase(bytes.begin(), bytes.begin() + n);
        if (bytes.empty())
            output_.pop_front();
    }
}

void AnalyserServer::SwitchFault(Clock::time_point now)
{
    const auto since = now - started_;
    // The fault starts once at FaultAt. faultDone_ keeps it from starting again after it ends.
    if (options_.Fault != SimulatedFault::None && !faultOn_ && !faultDone_ && since >= Seconds(options_.FaultAt)) {
        faultOn_ = true;
        // The slow reply's delay is wall-clock time; the analyser's clock
        // may run faster.
        bridge_.SetFault(options_.Fault, std::chrono::duration_cast<TimeSource::Duration>(
                                             Seconds(options_.SlowReplyMs / 1000 * options_.SpeedUp)));
    }
    // A negative FaultFor leaves the fault on for the rest of the run.
    if (faultOn_ && options_.FaultFor >= 0 && since >= Seconds(options_.FaultAt + options_.FaultFor)) {
        faultOn_ = false;
        faultDone_ = true;
        bridge_.SetFault(SimulatedFault::None);
    }
    // The terminal stays closed until Run reopens it HangUpFor seconds later, and this happens
    // only once.
    if (options_.HangUpAt >= 0 && !hungUp_ && !hangUpDone_ && since >= Seconds(options_.HangUpAt)) {
        hungUp_ = true;
        CloseTerminal();
    }
}

AnalyserServer::Clock::time_point AnalyserServer::NextEvent(Clock::time_point now) const
{
    // Capped at one second, so the loop wakes at least that often.
    Clock::time_point next = now + 1s;
    if (!output_.empty())
        next = std::min(next, output_.front().Due);
    if (input_ == "$V;")
        next = std::min(next, inputSince_ + CommandPause);
    // Delayed replies become ready inside the bridge without any terminal event, so the loop polls
    // for them every 2 ms.
    if (faultOn_ && options_.Fault == SimulatedFault::SlowReply)
        next = std::min(next, now + 2ms);  // delayed replies become due
    const auto at = [&](double s) { return started_ + Seconds(s); };
    if (options_.Fault != SimulatedFault::None && !faultOn_ && !faultDone_)
        next = std::min(next, at(options_.FaultAt));
    if (faultOn_ && options_.FaultFor >= 0)
        next = std::min(next, at(options_.FaultAt + options_.FaultFor));
    if (options_.HangUpAt >= 0 && !hangUpDone_)
        next = std::min(next, at(hungUp_ ? options_.HangUpAt + options_.HangUpFor : options_.HangUpAt));
    // Never earlier than now, so the ppoll timeout is never negative.
    return std::max(next, now);
}

void AnalyserServer::Run(bool announce)
{
    if (announce) {
        std::printf("%s\n", path_.c_str());
        std::fflush(stdout);
    }
    for (;;) {
        Clock::time_point now = Clock::now();
        SwitchFault(now);
        // The reopened pseudo-terminal may have a new path, which is announced again; OpenTerminal
        // also points the link at it.
        if (hungUp_ && now - started_ >= Seconds(options_.HangUpAt + options_.HangUpFor)) {
            hungUp_ = false;
            hangUpDone_ = true;
            if (OpenTerminal() && announce) {
                std::printf("%s\n", path_.c_str());
                std::fflush(stdout);
            }
        }
        if (faultOn_ && options_.Fault == SimulatedFault::SlowReply)
            CollectReplies();
        SendDue();

        // While hung up, master_ is -1 and only the stop pipe is polled.
        pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {master_, POLLIN, 0}};
        if (!output_.empty() && output_.front().Due <= now)
            fds[1].events |= POLLOUT;
        // Rounded up so the loop does not wake just before an event and spin: 1.5 µs becomes 2 µs.
        const auto wait = std::chrono::ceil<std::chrono::microseconds>(NextEvent(now) - now);
        const timespec t{time_t(wait.count() / 1000000), long(wait.count() % 1000000) * 1000};
        const int n = ::ppoll(fds, master_ >= 0 ? 2 : 1, &t, nullptr);
        // A signal's interruption only restarts the loop; any other failure ends Run.
        if (n < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        // POLLOUT itself triggers nothing here, because the next pass's SendDue writes whatever is
        // due.
        if (master_ >= 0 && ((fds[1].revents & POLLIN) || input_ == "$V;"))
            TakeInput();
    }
}
