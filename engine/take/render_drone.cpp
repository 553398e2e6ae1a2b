/*
 * Runs the take flow with one file sink, which is built before the flow starts and destroyed on
 * return.
 */
#include "render_drone.h"

#include "take_file_sink.h"

namespace quorvane {

RenderSummary render_drone(const ParamSet& params, const std::string& output_path,
                           const RenderControl& control, const std::string& patch_card) {
    TakeFileSink file(output_path, patch_card);
    TakeSink* const sinks[] = {&file};
    return run_take_flow(params, control, sinks);
}

}  // namespace quorvane
