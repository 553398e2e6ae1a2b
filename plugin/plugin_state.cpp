/*
 * Saves the maker's take into a host's session and brings it back when the session is reopened.
 * Saving writes the parameters as patch card text, the seed as decimal text and the ends and width
 * as doubles, each under its own key. Restoring reads the same keys with their types checked,
 * builds a whole take, hands it to the maker and then sets ask_ports so that the next cycle asks
 * for it. Both callbacks are noexcept and turn exceptions into a log line and an error status.
 */
#include "plugin_state.h"

#include "instance.h"

#include "patchcard/apply_card.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace quorvane::lv2 {
namespace {

// The values hold no pointers, so the host may copy their bytes, and they mean the same on another
// machine.
constexpr std::uint32_t pod_flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store,
                      LV2_State_Handle state, std::uint32_t, const LV2_Feature* const*) noexcept {
    Instance& in = *static_cast<Instance*>(handle);
    const Uris& u = in.uris;
    try {
        // Taken once, so that the card, the seed and the ends all belong to the same take.
        const Take take = in.maker.asked();
        const std::string card = patchcard::patch_card_text(take.params);
        // A seed of 64 bits as its decimal digits: no atom holds an unsigned one.
        const std::string seed = std::to_string(take.seed.value_or(0));
        const auto store_text = [&](LV2_URID key, const std::string& text) {
            // The size of a string atom counts its terminator: "42" is stored as 3 bytes, and
            // restore cuts it back to 2 characters.
            return store(state, key, text.c_str(), text.size() + 1, u.atom_string, pod_flags);
        };
        const auto store_real = [&](LV2_URID key, double x) {
            return store(state, key, &x, sizeof x, u.atom_double, pod_flags);
        };
        // The card goes first because restore takes a session without one as holding no take. The
        // first failure skips the remaining values and is what the host gets back.
        LV2_State_Status status = store_text(u.state_card, card);
        if (status == LV2_STATE_SUCCESS) status = store_text(u.state_seed, seed);
        if (status == LV2_STATE_SUCCESS)
            status = store_real(u.state_fade_in, take.ends.fade_in_seconds);
        if (status == LV2_STATE_SUCCESS)
            status = store_real(u.state_fade_out, take.ends.fade_out_seconds);
        if (status == LV2_STATE_SUCCESS) status = store_real(u.state_loop, take.ends.loop_seconds);
        if (status == LV2_STATE_SUCCESS) status = store_real(u.state_width, take.stereo_width);
        return status;
    } catch (const std::exception& e) {
        lv2_log_error(&in.logger, "The session's take could not be saved: %s\n", e.what());
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle state, std::uint32_t,
                         const LV2_Feature* const*) noexcept {
    Instance& in = *static_cast<Instance*>(handle);
    const Uris& u = in.uris;
    const auto text = [&](LV2_URID key) -> std::optional<std::string> {
        std::size_t size = 0;
        std::uint32_t type = 0, flags = 0;
        const void* data = retrieve(state, key, &size, &type, &flags);
        // A value of another type is treated as if it were absent.
        if (!data || type != u.atom_string) return std::nullopt;
        const auto* chars = static_cast<const char*>(data);
        // Stops at the terminator, or at the size when there is none.
        return std::string(chars, strnlen(chars, size));
    };
    // A value that is missing, or not a double of the right size, reads as 0: no fade, no loop, no
    // width.
    const auto real = [&](LV2_URID key) -> double {
        std::size_t size = 0;
        std::uint32_t type = 0, flags = 0;
        const void* data = retrieve(state, key, &size, &type, &flags);
        double x = 0;
        if (data && type == u.atom_double && size == sizeof x) std::memcpy(&x, data, sizeof x);
        return x;
    };
    const std::optional<std::string> card = text(u.state_card);
    if (!card) return LV2_STATE_SUCCESS;  // a session saved before any take
    try {
        // Filled in completely before the maker sees it. A card that does not parse, or a seed
        // that is no number or exceeds 64 bits, throws on the way and leaves the maker's take as
        // it was.
        Take take;
        // Applied to an empty starting set, not to the parameters the instance has now.
        take.params = patchcard::apply_card({}, patchcard::parse_patch_card(*card)).params;
        if (const std::optional<std::string> seed = text(u.state_seed))
            take.seed = std::stoull(*seed);
        take.ends = {real(u.state_fade_in), real(u.state_fade_out), real(u.state_loop)};
        take.stereo_width = real(u.state_width);
        in.maker.restore(take);
        // Set after the maker has the take, so that the request it causes cannot get there first.
        // Without it, ports that have not moved would cause no request.
        in.ask_ports = true;
        return LV2_STATE_SUCCESS;
    } catch (const std::exception& e) {
        lv2_log_error(&in.logger, "The session's take could not be read: %s\n", e.what());
        return LV2_STATE_ERR_UNKNOWN;
    }
}

}  // namespace

const LV2_State_Interface& state_interface() {
    static const LV2_State_Interface interface{save, restore};
    return interface;
}

}  // namespace quorvane::lv2
