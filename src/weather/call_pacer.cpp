// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/call_pacer.h"

#include <algorithm>

namespace weather {

// Works out how long a request must wait so that the calls of the past minute and hour stay within
// their limits. Nothing here sleeps or sends: delayFor() only reads sent_, and a request counts
// once record() is called for it. Records must come in order of time, since the search for a delay
// and the pruning both start at the front.
CallPacer::Clock::duration CallPacer::delayWithin(double calls, Clock::time_point now,
                                                  Clock::duration span, double limit) const {
    const auto counts = [&](const Sent& sent) { return sent.at + span > now; };
    double counted = 0;
    for (const Sent& sent : sent_) {
        counted += counts(sent) ? sent.calls : 0;
    }
    if (limit <= 0 || counted <= 0 || counted + calls <= limit) {
        return Clock::duration::zero();
    }
    // The oldest requests leave the span first: wait until enough of them have.
    for (const Sent& sent : sent_) {
        if (!counts(sent)) {
            continue;
        }
        counted -= sent.calls;
        // With a limit of 600, 300 calls at 0 s and 300 at 20 s, a request of 200 waits until 60
        // s, when the first 300 leave. The test for nothing counted lets a request above the limit
        // through at last.
        if (counted <= 0 || counted + calls <= limit) {
            return sent.at + span - now;
        }
    }
    return Clock::duration::zero();
}

CallPacer::Clock::duration CallPacer::delayFor(double calls, Clock::time_point now) const {
    // The longer of the two waits satisfies both limits.
    return std::max(delayWithin(calls, now, std::chrono::minutes(1), limits_.perMinute),
                    delayWithin(calls, now, std::chrono::hours(1), limits_.perHour));
}

void CallPacer::record(double calls, Clock::time_point at) {
    sent_.push_back({at, calls});
    // An hour is the longest span asked about, so older records can no longer count.
    while (!sent_.empty() && sent_.front().at + std::chrono::hours(1) <= at) {
        sent_.pop_front();
    }
}

}  // namespace weather
