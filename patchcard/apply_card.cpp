/*
 * Lays a card's members over a parameter set and derives the switch texts from the result. A file
 * load reads the source first, then apply_patch_source hands its card to apply_card and adds the
 * take's seed, ends, width, piece and warning. Each step works on a copy and returns a new result,
 * so a throw leaves the caller's set as it was.
 */
#include "patchcard/apply_card.h"

#include "controls/panel_params.h"
#include "controls/rotary_rules.h"
#include "base/error.h"
#include "base/excerpt.h"
#include "patchcard/card_reader.h"
#include "patchcard/switch_text.h"

namespace quorvane::patchcard {

void check_card(const ValueMembers& card) {
    for (const auto& [name, value] : card) {
        const std::optional<PatchKey> key = patch_key_from_name(name);
        if (!key || controls::control_for(*key).kind != controls::ControlKind::rotary) continue;
        controls::rotary_number(value, name);  // throws TypeError for a value no knob takes
    }
}

AppliedCard apply_card(const ParamSet& current, const ValueMembers& card) {
    check_card(card);
    AppliedCard applied{current, {}};
    ParamSet& params = applied.params;
    for (const auto& [name, value] : card) {
        if (const std::optional<PatchKey> key = patch_key_from_name(name)) params.set(*key, value);
    }
    // Covers knobs the card leaves out as well, so a value kept from `current` is normalised too.
    for (PatchKey key : controls::knob_registry_order()) {
        params.set(key, controls::knob_normalised(key, params[key]));
    }
    applied.switch_texts = switch_texts_of(params);
    return applied;
}

AppliedCard apply_card_file(const ParamSet& current, const std::string& path,
                            const std::atomic<bool>* cancel) {
    // Its errors name the file.
    return apply_patch_source(current, read_patch_source(path, cancel), quoted_name(path));
}

AppliedCard apply_patch_source(const ParamSet& current, const PatchSource& source,
                               const std::string& name) {
    // Reading has ended before this call in apply_card_file, so a read error does not pass here
    // and get the name twice.
    try {
        AppliedCard applied = apply_card(current, source.card);
        applied.seed = source.seed;
        applied.ends = source.ends;
        applied.stereo_width = source.stereo_width;
        // Without a chain the piece stays empty, and join_seconds and the later parts are not
        // looked at.
        if (source.chain) {
            TakePiece piece;
            piece.chain = *source.chain;
            piece.join_seconds = source.join_seconds;
            // A bad card in a later part throws as well, and the whole load fails.
            for (const PatchSource::LaterPart& part : source.then)
                piece.then.push_back(PiecePart{apply_card(ParamSet(), part.card).params, part.count});
            applied.piece = std::move(piece);
        }
        // Each line of the warning begins with the name.
        if (source.warning) {
            std::string lines;
            std::string_view rest = *source.warning;
            // With the name "a", "x\ny" becomes "a: x\na: y". The break comes before end + 1,
            // which would wrap to 0 on the last line.
            for (;;) {
                const std::size_t end = rest.find('\n');
                lines += name + ": " + std::string(rest.substr(0, end));
                if (end == std::string_view::npos) break;
                lines += '\n';
                rest.remove_prefix(end + 1);
            }
            applied.warning = std::move(lines);
        }
        return applied;
    } catch (const Error& e) {
        throw Error(name + ": " + e.what());
    }
}

std::array<std::string, controls::switch_count> switch_texts_of(const ParamSet& params) {
    std::array<std::string, controls::switch_count> texts;
    for (std::size_t i = 0; i < controls::switch_count; ++i) {
        texts[i] = switch_text(params[controls::SWITCH_KEYS[i]]);
    }
    return texts;
}

// The reverse of switch_texts_of: texts[i] belongs to SWITCH_KEYS[i] in both, and is stored here
// as text, unchecked.
ParamSet with_switch_texts(ParamSet params,
                           const std::array<std::string, controls::switch_count>& texts) {
    for (std::size_t i = 0; i < controls::switch_count; ++i) {
        params.set(controls::SWITCH_KEYS[i], Value(texts[i]));
    }
    return params;
}

}  // namespace quorvane::patchcard
