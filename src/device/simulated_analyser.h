#pragma once

#include "device/simulated_scene.h"
#include "device/simulated_time.h"
#include "display/zoom_rules.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// A stand-in for the analyser hardware: it answers every command of the
// protocol with a reply of the exact size, refuses anything else with "?",
// and counts a physically sensible spectrum as time passes.
class SimulatedAnalyser {
public:
    SimulatedAnalyser(std::shared_ptr<TimeSource> time, SimulatedScene scene, std::uint64_t seed,
                      SampleActivities activities = {}, SimulatedSetUp setUp = {});
    // A scene that changes at its times, counted from now. A reference
    // scene counts its own activities in place of `activities`.
    SimulatedAnalyser(std::shared_ptr<TimeSource> time, const SceneSchedule& schedule, std::uint64_t seed,
                      SampleActivities activities = {}, SimulatedSetUp setUp = {});

    // Carries out one complete command ("$" ... ";") and returns its reply.
    std::vector<std::uint8_t> Answer(std::string_view command);
    // As after a power cut: nothing counted, not running, the set-up and
    // the clock forgotten. The scene goes on by its own times.
    void Restart();

    // What a test may look at.
    int ChannelCount() const { return channels_; }
    bool Running() const { return running_; }
    const std::string& ClockSetting() const { return clock_; }
    // The scene counted last.
    const SceneModel& Scene() const { return scenes_[scene_].Model; }
    // The gain the counts are being made with now.
    double Gain() const { return gain_; }

private:
    enum class Mode { Mca, Sxfm };

    std::vector<std::uint8_t> Reply(bool accepted) const;
    std::vector<std::uint8_t> StatusReply();
    std::vector<std::uint8_t> BlockReply(int block) const;
    const std::vector<std::int32_t>& ShownData() const;
    void SetChannels(int channels);
    void UseScene(std::size_t scene);
    void StartRun(Mode mode);
    void ClearMcaData();
    void ClearBanks();
    void AdvanceToNow();
    void Count(std::vector<std::int32_t>& data, std::int64_t ticks, TimeSource::Duration from);
    void CountScenes(std::vector<std::int32_t>& data, std::int64_t ticks, TimeSource::Duration from);
    void CountInScene(std::vector<std::int32_t>& data, std::int64_t ticks);
    void UseGain(double gain);
    std::uint8_t TraceSample(int i) const;

    std::shared_ptr<TimeSource> time_;
    struct TimedScene {
        TimeSource::Duration From;
        SceneModel Model;
    };
    std::vector<TimedScene> scenes_;  // in time order
    std::size_t scene_ = 0;           // the one rates_ belong to
    std::mt19937_64 random_;
    SimulatedSetUp setUp_;
    TimeSource::Duration switchedOn_{};  // the gain's clock starts here
    std::vector<double> nominalRates_;   // the scene's rates at the nominal gain
    double gain_ = 1;                    // the gain rates_ belong to

    int channels_ = 2048;
    std::vector<double> rates_;  // counts per second and channel
    double liveShare_ = 1;       // share of events not lost in dead time
    double recordedRate_ = 0;    // events per second recorded over all channels
    std::discrete_distribution<int> channelOfEvent_;
    int preset_ = 36000;         // 0.1 s
    bool running_ = false;
    Mode mode_ = Mode::Mca;
    TimeSource::Duration counted_{};  // time up to which events have been counted
    std::int64_t elapsedTicks_ = 0;   // 10 ms ticks of the run (SXFM: of the scan)
    std::int64_t events_ = 0;

    std::vector<std::int32_t> mca_;
    std::array<std::vector<std::int32_t>, 2> banks_;
    int activeBank_ = 0;
    int finishedBank_ = -1;  // none yet
    int unreportedScans_ = 0;

    ViewWindow view_;
    int vfsIndex_ = 0;     // 0 = logarithmic
    int lastLinear_ = 2;   // the linear full scale to return to
    std::string clock_;    // YYMMDDhhmm as last set
};
