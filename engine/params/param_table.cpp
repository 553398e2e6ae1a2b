/*
 * Turns a label into the number listed beside it in its key's table row.
 */
#include "param_table.h"

#include "base/error.h"

#include <string>

namespace quorvane {

double listed_meaning(PatchKey key, std::string_view label) {
    const ParamInfo& param = param_info(key);
    if (param.reading != LabelReading::listed)
        throw Error(std::string(param.name) + " has no listed meanings for its labels");
    for (std::size_t i = 0; i < param.options.size(); ++i) {
        // One place indexes both spans: for tape_speed_switch "HALF" at 0 gives 0.5, while "half"
        // falls through to 1.0.
        if (param.options[i] == label) return param.meanings[i];
    }
    return param.meanings[param.default_option];
}

}  // namespace quorvane
