#include "device/simulated_analyser.h"

#include "analysis/gain_rebinning.h"
#include "state/device_status.h"
#include "state/full_scale.h"
#include "state/little_endian.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

constexpr std::int64_t TickMicroseconds = 10000;
constexpr int BlockChannels = 128;
// Its memory holds 4096 channels whatever the channel count in use, so
// every block up to "$R32;" can be read; channels beyond the count read 0.
constexpr int MemoryBlocks = 4096 / BlockChannels;

// A decimal number of 1 to 9 digits, nothing else.
std::optional<int> Digits(std::string_view text, std::size_t minDigits = 1)
{
    if (text.size() < minDigits || text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

}  // namespace

SimulatedAnalyser::SimulatedAnalyser(std::shared_ptr<TimeSource> time, SimulatedScene scene, std::uint64_t seed,
                                     SampleActivities activities, SimulatedSetUp setUp)
    : SimulatedAnalyser(std::move(time), SceneSchedule{{0, scene, std::nullopt}}, seed, activities, setUp)
{
}

SimulatedAnalyser::SimulatedAnalyser(std::shared_ptr<TimeSource> time, const SceneSchedule& schedule,
                                     std::uint64_t seed, SampleActivities activities, SimulatedSetUp setUp)
    : time_(std::move(time)), random_(seed), setUp_(setUp)
{
    counted_ = switchedOn_ = time_->Now();
    gain_ = SimulatedGain(setUp_, 0);
    for (const SceneChange& change : schedule)
        scenes_.push_back({counted_ + std::chrono::duration_cast<TimeSource::Duration>(
                                          std::chrono::duration<double>(change.FromSeconds)),
                           SceneModel(change.Scene,
                                      change.Reference ? SampleActivities{(*change.Reference)[0],
                                                                          (*change.Reference)[1],
                                                                          (*change.Reference)[2]}
                                                       : activities,
                                      setUp)});
    if (scenes_.empty())
        scenes_.push_back({counted_, SceneModel(SimulatedScene::Sample, activities, setUp)});
    SetChannels(2048);
}

void SimulatedAnalyser::SetChannels(int channels)
{
    channels_ = channels;
    UseScene(scene_);
    mca_.assign(std::size_t(channels), 0);
    for (auto& bank : banks_)
        bank.assign(std::size_t(channels), 0);
    finishedBank_ = -1;
    elapsedTicks_ = 0;
    events_ = 0;
    view_ = {0, channels - 1, channels / 2};
}

void SimulatedAnalyser::UseScene(std::size_t scene)
{
    scene_ = scene;
    nominalRates_ = scenes_[scene].Model.ChannelRates(channels_);
    UseGain(gain_);
}

void SimulatedAnalyser::UseGain(double gain)
{
    gain_ = gain;
    rates_ = gain_ == 1 ? nominalRates_ : RebinToGain(nominalRates_, gain_);
    // Each recorded event blinds the analyser for the dead time, so of a
    // true rate r only r / (1 + r tau) is recorded; the live time the
    // program derives (real time - events x dead time) then matches.
    const double total = std::accumulate(rates_.begin(), rates_.end(), 0.0);
    liveShare_ = 1 / (1 + total * detector::DeadTimeSeconds);
    // Which channel an event lands in, drawn once per event: the channels'
    // shares of the recorded rate, prepared here once per channel count.
    std::vector<double> weights(rates_.size());
    std::transform(rates_.begin(), rates_.end(), weights.begin(), [](double r) { return r > 0 ? r : 0.0; });
    recordedRate_ = std::accumulate(weights.begin(), weights.end(), 0.0) * liveShare_;
    channelOfEvent_ = recordedRate_ > 0 ? std::discrete_distribution<int>(weights.begin(), weights.end())
                                        : std::discrete_distribution<int>();
}

void SimulatedAnalyser::Restart()
{
    running_ = false;
    mode_ = Mode::Mca;
    preset_ = 36000;
    vfsIndex_ = 0;
    lastLinear_ = 2;
    clock_.clear();
    unreportedScans_ = 0;
    activeBank_ = 0;
    counted_ = time_->Now();
    SetChannels(2048);
}

std::vector<std::uint8_t> SimulatedAnalyser::Reply(bool accepted) const
{
    return {std::uint8_t(accepted ? '!' : '?')};
}

std::vector<std::uint8_t> SimulatedAnalyser::Answer(std::string_view cmd)
{
    AdvanceToNow();
    if (cmd.size() < 3 || cmd.front() != '$' || cmd.back() != ';')
        return Reply(false);
    const std::string_view body = cmd.substr(1, cmd.size() - 2);

    if (body == "G") {
        StartRun(Mode::Mca);
    } else if (body == "X") {
        StartRun(Mode::Sxfm);
    } else if (body == "S") {
        running_ = false;
    } else if (body == "C") {
        ClearMcaData();
    } else if (body == "CX") {
        ClearBanks();
    } else if (body == "O") {
        vfsIndex_ = 0;
    } else if (body == "V" || body == "v") {
        // Leaving the log scale goes back to the last linear full scale;
        // the index stops at both ends of the table.
        int index = vfsIndex_ != 0 ? vfsIndex_ : lastLinear_;
        index = std::clamp(index + (body == "V" ? -1 : 1), VfsIndexMin, VfsIndexMax);
        vfsIndex_ = lastLinear_ = index;
    } else if (body.size() == 2 && body[0] == 'V') {
        const int index = body[1] - 0x30;
        if (index < VfsIndexMin || index > VfsIndexMax)
            return Reply(false);
        vfsIndex_ = lastLinear_ = index;
    } else if (body == "E") {
        view_ = ExpandWindow(view_, channels_);
    } else if (body == "e") {
        view_ = CompressWindow(view_, channels_);
    } else if (body == "l" || body == "r") {
        view_ = ScrollWindow(view_, channels_, body == "l" ? -1 : 1);
    } else if (body == " ") {
        // Any other scroll action: nothing to do.
    } else if (body[0] == 'R') {
        const std::optional<int> n = Digits(body.substr(1));
        if (n && *n == 0)
            return StatusReply();
        if (!n || *n > MemoryBlocks)
            return Reply(false);
        return BlockReply(*n);
    } else if (body[0] == 'P') {
        const std::optional<int> preset = Digits(body.substr(1));
        if (!preset)
            return Reply(false);
        preset_ = *preset;
    } else if (body[0] == 'M') {
        const std::optional<int> n = Digits(body.substr(1));
        if (!n || (*n != 4 && *n != 8 && *n != 16 && *n != 32))
            return Reply(false);
        running_ = false;
        SetChannels(*n * BlockChannels);
    } else if (body.substr(0, 2) == "@C") {
        const std::optional<int> ch = Digits(body.substr(2), 4);
        if (!ch || *ch >= channels_)
            return Reply(false);
        view_.Cursor = *ch;
    } else if (body[0] == 't') {
        if (body.size() != 11 || !Digits(body.substr(1, 5)) || !Digits(body.substr(6, 5)))
            return Reply(false);
        clock_ = std::string(body.substr(1));
    } else {
        return Reply(false);
    }
    return Reply(true);
}

void SimulatedAnalyser::StartRun(Mode mode)
{
    // A start begins a new measurement: the program stamps the run's date
    // and time when it sends it.
    mode_ = mode;
    if (mode == Mode::Mca) {
        ClearMcaData();
    } else {
        ClearBanks();
    }
    counted_ = time_->Now();
    running_ = true;
}

void SimulatedAnalyser::ClearMcaData()
{
    std::fill(mca_.begin(), mca_.end(), 0);
    if (mode_ == Mode::Mca) {
        elapsedTicks_ = 0;
        events_ = 0;
    }
}

void SimulatedAnalyser::ClearBanks()
{
    for (auto& bank : banks_)
        std::fill(bank.begin(), bank.end(), 0);
    activeBank_ = 0;
    finishedBank_ = -1;
    unreportedScans_ = 0;
    if (mode_ == Mode::Sxfm) {
        elapsedTicks_ = 0;
        events_ = 0;
    }
}

void SimulatedAnalyser::AdvanceToNow()
{
    const TimeSource::Duration now = time_->Now();
    if (!running_) {
        counted_ = now;
        return;
    }
    std::int64_t ticks = (now - counted_).count() / TickMicroseconds;
    if (ticks <= 0)
        return;
    TimeSource::Duration from = counted_;
    counted_ += TimeSource::Duration(ticks * TickMicroseconds);

    if (mode_ == Mode::Mca) {
        // The run stops by itself when its real time reaches the preset.
        const std::int64_t presetTicks = std::int64_t(preset_) * 10;
        const std::int64_t n = std::clamp<std::int64_t>(presetTicks - elapsedTicks_, 0, ticks);
        Count(mca_, n, from);
        elapsedTicks_ += n;
        if (elapsedTicks_ >= presetTicks)
            running_ = false;
        return;
    }
    // SXFM: back-to-back scans of the preset's length, alternating banks.
    const std::int64_t scanTicks = std::max<std::int64_t>(std::int64_t(preset_) * 10, 1);
    while (ticks > 0) {
        const std::int64_t n = std::min(ticks, scanTicks - elapsedTicks_);
        Count(banks_[std::size_t(activeBank_)], n, from);
        elapsedTicks_ += n;
        ticks -= n;
        from += TimeSource::Duration(n * TickMicroseconds);
        if (elapsedTicks_ >= scanTicks) {
            finishedBank_ = activeBank_;
            activeBank_ ^= 1;
            std::fill(banks_[std::size_t(activeBank_)].begin(), banks_[std::size_t(activeBank_)].end(), 0);
            elapsedTicks_ = 0;
            events_ = 0;
            ++unreportedScans_;
        }
    }
}

void SimulatedAnalyser::Count(std::vector<std::int32_t>& data, std::int64_t ticks, TimeSource::Duration from)
{
    // A moving gain is followed in steps of at most ten seconds, each
    // counted at the gain of its middle; the rates are worked out again once
    // the gain has moved by a hundredth of a percent, far below what a
    // peak's place can be measured to.
    constexpr std::int64_t GainStepTicks = 1000;
    constexpr double GainResolution = 1e-4;
    const bool moving = GainMoves(setUp_);
    while (ticks > 0) {
        const std::int64_t step = moving ? std::min(ticks, GainStepTicks) : ticks;
        if (moving) {
            const double middle =
                std::chrono::duration<double>(from - switchedOn_).count() + double(step) * TickMicroseconds * 0.5e-6;
            const double gain = SimulatedGain(setUp_, middle);
            if (std::abs(gain - gain_) > GainResolution)
                UseGain(gain);
        }
        CountScenes(data, step, from);
        ticks -= step;
        from += TimeSource::Duration(step * TickMicroseconds);
    }
}

void SimulatedAnalyser::CountScenes(std::vector<std::int32_t>& data, std::int64_t ticks, TimeSource::Duration from)
{
    // Ticks before a change of scene are counted with the rates of the
    // scene before it.
    while (ticks > 0) {
        std::size_t scene = scene_;
        while (scene + 1 < scenes_.size() && scenes_[scene + 1].From <= from)
            ++scene;
        if (scene != scene_)
            UseScene(scene);
        std::int64_t n = ticks;
        if (scene + 1 < scenes_.size()) {
            const std::int64_t left = (scenes_[scene + 1].From - from).count();
            n = std::clamp<std::int64_t>((left + TickMicroseconds - 1) / TickMicroseconds, 1, ticks);
        }
        CountInScene(data, n);
        ticks -= n;
        from += TimeSource::Duration(n * TickMicroseconds);
    }
}

void SimulatedAnalyser::CountInScene(std::vector<std::int32_t>& data, std::int64_t ticks)
{
    if (ticks <= 0 || !(recordedRate_ > 0))
        return;
    const double seconds = double(ticks) * TickMicroseconds * 1e-6;
    auto add = [&](std::size_t channel, std::int64_t k) {
        if (channel >= data.size())
            return;
        data[channel] = std::int32_t(std::min<std::int64_t>(std::int64_t(data[channel]) + k, INT32_MAX));
        events_ += k;
    };
    // Independent Poisson counts in every channel are the same as one
    // Poisson count of all events, each placed in a channel by its share.
    // A tick at everyday rates brings a handful of events, so placing them
    // one by one is far cheaper than a draw per channel; a long stretch of
    // time at once brings more events than channels, and then one draw per
    // channel is the cheaper way to the same counts.
    const double mean = recordedRate_ * seconds;
    if (mean > 4.0 * double(rates_.size())) {
        for (std::size_t c = 0; c < rates_.size(); ++c) {
            const double channelMean = rates_[c] * seconds * liveShare_;
            if (channelMean > 0)
                add(c, std::poisson_distribution<std::int64_t>(channelMean)(random_));
        }
        return;
    }
    const std::int64_t events = std::poisson_distribution<std::int64_t>(mean)(random_);
    for (std::int64_t i = 0; i < events; ++i)
        add(std::size_t(channelOfEvent_(random_)), 1);
}

const std::vector<std::int32_t>& SimulatedAnalyser::ShownData() const
{
    static const std::vector<std::int32_t> empty(4096, 0);
    if (mode_ == Mode::Mca)
        return mca_;
    return finishedBank_ >= 0 ? banks_[std::size_t(finishedBank_)] : empty;
}

std::vector<std::uint8_t> SimulatedAnalyser::BlockReply(int block) const
{
    const std::vector<std::int32_t>& data = ShownData();
    std::vector<std::uint8_t> reply(BlockChannels * 4);
    for (int i = 0; i < BlockChannels; ++i) {
        const std::size_t channel = std::size_t((block - 1) * BlockChannels + i);
        WriteLittleEndian(&reply[std::size_t(i) * 4], channel < data.size() ? data[channel] : 0);
    }
    return reply;
}

std::uint8_t SimulatedAnalyser::TraceSample(int i) const
{
    // The analyser's own display: 256 samples across its view window, each
    // the largest count of its share of the window.
    const std::vector<std::int32_t>& data = ShownData();
    const int span = view_.High - view_.Low + 1;
    const int from = view_.Low + i * span / DeviceStatus::TraceLength;
    const int to = std::max(from + 1, view_.Low + (i + 1) * span / DeviceStatus::TraceLength);
    std::int32_t v = 0;
    for (int c = from; c < to && c < channels_; ++c)
        v = std::max(v, data[std::size_t(c)]);
    double height = 0;
    if (vfsIndex_ == 0)
        height = v >= 1 ? std::log10(double(v)) / 6 * 256 : 0;  // six decades
    else
        height = double(v) * 256 / FullScaleCounts[std::size_t(vfsIndex_)];
    return std::uint8_t(std::clamp(height, 0.0, 255.0));
}

std::vector<std::uint8_t> SimulatedAnalyser::StatusReply()
{
    DeviceStatus s;
    for (int i = 0; i < DeviceStatus::TraceLength; ++i)
        s.SetStatusTrace(i, TraceSample(i));
    s.SetStatusLowCh(std::int16_t(view_.Low));
    s.SetStatusHighCh(std::int16_t(view_.High));
    s.SetStatusCursorCh(std::int16_t(view_.Cursor));
    s.SetStatusVfsIndex(std::int16_t(vfsIndex_));
    s.SetStatusRealTime(std::int32_t(elapsedTicks_));
    s.SetStatusEventCount(std::int32_t(std::uint32_t(events_)));
    // Each finished scan is reported once.
    if (unreportedScans_ > 0) {
        s.SetStatusScanDone(1);
        --unreportedScans_;
    }
    return {s.Bytes().begin(), s.Bytes().end()};
}
