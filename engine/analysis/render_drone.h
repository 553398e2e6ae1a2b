#pragma once

#include "flow/take_flow.h"
#include "take_report.h"
#include "take_value/take.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// What goes with a take's file in its one flow.
struct FileRoute {
    std::string patch_card;  // the patch as its card is written, recorded in the file; empty: none
    bool report = false;     // measure the loudness for the take's report line (a MeterSink)
    std::span<TakeSink* const> beside{};  // more sinks of the same flow: the take view's picture
    // For a piece, the card of each later part (the take's piece.then), in order, as written.
    std::vector<std::string> later_cards{};
    // A lossy preview's quality, from 0 to 1; nothing: its container's default (take/
    // preview_format.h). The take's own containers have none.
    std::optional<double> quality{};
};

// The route of a render, the panel's and the command line's: renders `take` into a file at
// `output_path` (relative paths against the working directory), WAV or FLAC as its name says
// (take_container.h), or a lossy preview of the take (Ogg Vorbis, Ogg Opus, MP3) at the route's
// quality, of one channel, or two for a stereo take, recording the route's card with
// the seed, the ends and the stereo width; with the report's loudness measured in the same pass
// when the route asks for it (otherwise the loudness is not measured). The take always has the
// plan's length. The file appears only once the whole render has succeeded: a failed or
// cancelled render leaves no partial file and an existing file at the path untouched. Throws
// Error with a readable text on any failure, RenderCancelled when cancelled.
TakeResult render_drone(const Take& take, const std::string& output_path,
                        const RenderControl& control = {}, const FileRoute& route = {});

}  // namespace quorvane
