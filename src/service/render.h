// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "service/render_catalogue.h"
#include "weather/call_pacer.h"
#include "weather/forecast_source.h"

// A whole catalogue's forecasts made once into static files, for any web server or CDN to serve
// to many listeners: OUT/<latitude>,<longitude>/0.mp3 … 5.mp3 and the text of each as N.txt,
// each replaced whole, and only where the text has changed. The weather comes in requests of many
// places, one request at a time, within the server's limits; the speech runs on every core it
// is given. Listens nowhere.
namespace service {

struct RenderOptions {
    std::string catalogue;       // the catalogue folder, DIR/data
    std::string out;             // made when missing
    std::string baseAddress;     // empty: no catalogue for the listeners (OUT/data)
    std::string weatherAddress;  // "https://api.open-meteo.com", no "/" at the end
    std::size_t placesPerRequest = 100;
    weather::CallLimits limits;
    weather::SourceOptions weather;  // the time-outs of one request
    unsigned workers = 1;            // speech workers
};

// How far a render is, for a progress line.
struct RenderProgress {
    std::size_t places = 0;  // in the catalogue
    std::size_t placesAsked = 0;
    std::size_t filesDone = 0;  // written or found unchanged
    std::size_t filesDue = 0;   // known so far
};

struct RenderReport {
    std::string error;  // what kept the render from starting, in Russian; empty when it ran
    RenderCatalogue catalogue;
    CopyReport listenersCatalogue;
    std::size_t filesWritten = 0;
    std::size_t filesUnchanged = 0;
    // The places whose files were not all made, by reason (in Russian): their weather did not
    // come, or their speech or files could not be made. Their previous files stay.
    std::map<std::string, std::set<std::size_t>> failures;
    std::size_t requests = 0;
    double calls = 0;           // as the weather server counts them
    double weatherSeconds = 0;  // waiting for the weather server's answers
    double pacedSeconds = 0;    // waiting to keep within its limits
    double seconds = 0;
    unsigned workers = 0;
};

// Renders options.catalogue into options.out. progress is called from time to time on the
// calling thread. Forks the speech workers first: call it before this process starts a thread.
RenderReport render(const RenderOptions& options,
                    const std::function<void(const RenderProgress&)>& progress);

}  // namespace service
