// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <deque>

// Requests to the weather server spread so that the calls they count stay within its limits per
// minute and per hour. Open-Meteo's free tier allows fewer than 600 calls a minute, 5,000 an hour
// and 10,000 a day from one address; the day's bound is for the caller to keep by how often it
// runs.
namespace weather {

struct CallLimits {
    double perMinute = 600;  // 0: no bound
    double perHour = 5000;   // 0: no bound
};

class CallPacer final {
  public:
    using Clock = std::chrono::steady_clock;

    explicit CallPacer(CallLimits limits) : limits_(limits) {}

    // How long from now a request of calls must wait to stay within the limits; a request larger
    // than a limit waits until nothing counted remains in that limit's time.
    Clock::duration delayFor(double calls, Clock::time_point now) const;
    // A request of calls sent at the time given.
    void record(double calls, Clock::time_point at);

  private:
    struct Sent {
        Clock::time_point at;
        double calls;
    };
    Clock::duration delayWithin(double calls, Clock::time_point now, Clock::duration span,
                                double limit) const;

    CallLimits limits_;
    std::deque<Sent> sent_;  // the last hour's, oldest first
};

}  // namespace weather
