/*
 * Gathers the sinks for one take flow, runs it and returns its summary with the loudness.
 */
#include "render_drone.h"

#include "meter_sink.h"
#include "take/take_file_sink.h"

#include <optional>
#include <vector>

namespace quorvane {

TakeResult render_drone(const Take& take, const std::string& output_path,
                        const RenderControl& control, const FileRoute& route) {
    TakeFileSink file(output_path, route.patch_card, route.later_cards, route.quality);
    std::optional<MeterSink> meter;
    if (route.report) meter.emplace();
    // The list holds plain pointers, so file and meter must outlive the flow.
    std::vector<TakeSink*> sinks{&file};
    if (meter) sinks.push_back(&*meter);
    sinks.insert(sinks.end(), route.beside.begin(), route.beside.end());
    const RenderSummary summary = run_take_flow(take, control, sinks);
    // Without a meter the loudness fields are default zeros, not a measurement.
    return TakeResult{summary, meter ? meter->loudness() : TakeLoudness{}};
}

}  // namespace quorvane
