/*
 * Answers every call of render_drone by throwing an Error.
 */
#include "render_drone.h"

namespace quorvane {

void render_drone(const ParamSet&, const std::string&, const RenderControl&) {
    throw Error("rendering is not built yet");
}

}  // namespace quorvane
