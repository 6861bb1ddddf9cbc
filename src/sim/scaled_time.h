#pragma once

#include "device/simulated_time.h"

// The analyser's clock running `factor` times faster than the wall clock,
// so a one-hour preset can end in a minute.
class ScaledTimeSource final : public TimeSource {
public:
    explicit ScaledTimeSource(double factor) : factor_(factor), origin_(steady_.Now()) {}
    Duration Now() const override
    {
        return Duration(std::int64_t(double((steady_.Now() - origin_).count()) * factor_));
    }
    void SleepUntil(Duration t) override
    {
        steady_.SleepUntil(origin_ + Duration(std::int64_t(double(t.count()) / factor_)));
    }

private:
    SteadyTimeSource steady_;
    double factor_;
    Duration origin_;
};
