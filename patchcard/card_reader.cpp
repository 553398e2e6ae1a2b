#include "patchcard/card_reader.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "base/number_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane::patchcard {
namespace {

// Deeper nesting than any card needs is refused, so that reading, writing and freeing a value
// never exhaust the stack.
constexpr std::size_t max_depth = 256;

// A card is a few hundred bytes; anything past this is no card (or a device that never ends).
constexpr std::size_t max_card_bytes = std::size_t{64} << 20;

// RapidJSON refuses numbers beyond the double range (whole numbers of more than about 308 digits,
// exponents such as 1e400) even when it hands numbers over as text, though a card may hold them: a
// whole number keeps all its digits and 1e400 reads as Infinity. Such tokens are found before
// parsing; the parser is shown a "0" padded with blanks in their place (same length, so every
// offset stays true), and the handler takes the token's own text from the bytes.
struct NumberSpan {
    std::size_t offset;
    std::size_t length;
};

bool is_json_number(std::string_view t) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t lead = i;
    const std::size_t whole_digits = digits();
    if (whole_digits == 0 || (whole_digits > 1 && t[lead] == '0')) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// Number tokens that might be out of RapidJSON's range: any with an exponent, and any with 19 or
// more characters. Shorter ones cannot be.
bool out_of_parser_range(std::string_view token) {
    return is_json_number(token) &&
           (token.size() >= 19 || token.find_first_of("eE") != std::string_view::npos);
}

std::vector<NumberSpan> numbers_beyond_parser(std::string_view text) {
    std::vector<NumberSpan> spans;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end =
                std::min(text.find_first_not_of("0123456789+-.eE", i), text.size());
            if (out_of_parser_range(text.substr(i, end - i))) spans.push_back({i, end - i});
            i = end - 1;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // A word (true, NaN, Infinity or garbage): its letters and digits are no number.
            while (i + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[i + 1])))
                ++i;
        }
    }
    return spans;
}

// The card's bytes as RapidJSON reads them, by length (never up to a NUL), with each number
// beyond its range shown as "0" and blanks.
class CardStream {
public:
    using Ch = char;
    CardStream(std::string_view bytes, const std::vector<NumberSpan>& spans)
        : bytes_(bytes), spans_(spans) {}

    Ch Peek() const { return pos_ < bytes_.size() ? shown(pos_) : '\0'; }
    Ch Take() {
        const Ch c = Peek();
        if (pos_ < bytes_.size()) ++pos_;
        return c;
    }
    std::size_t Tell() const { return pos_; }

    // The token's own text when a number reported at `offset` stands in for one.
    std::optional<std::string_view> hidden_number(std::size_t offset) {
        while (next_span_ < spans_.size() && spans_[next_span_].offset < offset) ++next_span_;
        if (next_span_ == spans_.size() || spans_[next_span_].offset != offset) return {};
        return bytes_.substr(offset, spans_[next_span_].length);
    }

    // A reader only, as RapidJSON's stream concept allows.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    Ch shown(std::size_t at) const {
        while (shown_span_ < spans_.size() &&
               spans_[shown_span_].offset + spans_[shown_span_].length <= at)
            ++shown_span_;
        if (shown_span_ == spans_.size() || at < spans_[shown_span_].offset) return bytes_[at];
        return at == spans_[shown_span_].offset ? '0' : ' ';
    }

    std::string_view bytes_;
    const std::vector<NumberSpan>& spans_;
    std::size_t pos_ = 0;
    mutable std::size_t shown_span_ = 0;
    std::size_t next_span_ = 0;
};

// Builds a Value from the reader's events. Numbers arrive as their raw text, so whole numbers keep
// every digit and a real is told from a whole number by its fraction or exponent. Elements wait on
// one stack and each list or object is made once, at its end, at its final size.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
public:
    ValueBuilder(CardStream& stream, const std::atomic<bool>* cancel)
        : stream_(stream), cancel_(cancel) {}

    bool Null() { return add(nullptr); }
    bool Bool(bool b) { return add(b); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        return add(std::string(s, n));
    }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const auto hidden = stream_.hidden_number(stream_.Tell() - n);
        return number(hidden ? *hidden : std::string_view(s, n));
    }

    bool StartObject() { return open(); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        keys_.emplace_back(s, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType count) {
        --depth_;
        return add(take_members(count));
    }
    bool StartArray() { return open(); }
    bool EndArray(rapidjson::SizeType count) {
        --depth_;
        ValueList list;
        list.reserve(count);
        const auto first = values_.end() - static_cast<std::ptrdiff_t>(count);
        std::move(first, values_.end(), std::back_inserter(list));
        values_.erase(first, values_.end());
        return add(std::move(list));
    }

    Value take() { return std::move(values_.back()); }
    const std::string& failure() const { return failure_; }
    bool cancelled() const { return cancelled_; }

private:
    bool number(std::string_view text) {
        if (text == "NaN" || text == "Infinity" || text == "-Infinity") {
            return add(*parse_decimal_real(text));
        }
        // The reader also takes Inf, -NaN and the like; only the three words are JSON's.
        if (text.find_first_of("IN") != std::string_view::npos)
            return fail("invalid number " + std::string(text));
        if (text.find_first_of(".eE") == std::string_view::npos)
            return add(WholeNumber::parse(text));
        return add(*parse_decimal_real(text));
    }

    // The later of two equal keys wins, in the place of the first.
    ValueMembers take_members(std::size_t count) {
        const std::size_t first = values_.size() - count;
        const std::size_t first_key = keys_.size() - count;
        std::unordered_map<std::string_view, std::size_t> positions;
        std::vector<std::size_t> place(count);
        for (std::size_t k = 0; k < count; ++k)
            place[k] = positions.emplace(keys_[first_key + k], positions.size()).first->second;
        ValueMembers members(positions.size());
        for (std::size_t k = 0; k < count; ++k) {
            members[place[k]].first = std::move(keys_[first_key + k]);
            members[place[k]].second = std::move(values_[first + k]);
        }
        keys_.resize(first_key);
        values_.resize(first);
        return members;
    }

    bool fail(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    bool open() {
        if (depth_ >= max_depth) return fail("values nested more than 256 deep");
        ++depth_;
        return true;
    }

    // The value is made in its place on the stack.
    template <typename Made>
    bool add(Made&& made) {
        // A long load answers an interrupt soon, not at its end.
        if (cancel_ != nullptr && ++events_ % 65536 == 0 && cancel_->load()) {
            cancelled_ = true;
            return false;
        }
        values_.emplace_back(std::forward<Made>(made));
        return true;
    }

    CardStream& stream_;
    const std::atomic<bool>* cancel_;
    std::vector<Value> values_;
    std::vector<std::string> keys_;
    std::size_t depth_ = 0;
    std::uint64_t events_ = 0;
    bool cancelled_ = false;
    std::string failure_;
};

// Line and column (both from 1) of a byte offset, for error texts.
std::string position_text(std::string_view bytes, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the bytes stop being UTF-8 text without NUL bytes, and which of the two they stop being.
struct TextBreak {
    std::size_t at = 0;
    bool nul = false;
};

std::optional<TextBreak> text_break(std::string_view bytes) {
    rapidjson::MemoryStream stream(bytes.data(), bytes.size());
    while (stream.Tell() < bytes.size()) {
        const std::size_t at = stream.Tell();
        unsigned code = 0;
        if (!rapidjson::UTF8<>::Decode(stream, &code)) return TextBreak{at, false};
        // JSON has no place for a raw NUL, and the parser would take one for the end.
        if (code == 0) return TextBreak{at, true};
    }
    return std::nullopt;
}

std::string text_break_text(std::string_view bytes, const TextBreak& b) {
    return b.nul ? "a NUL byte (" + position_text(bytes, b.at) + ")"
                 : "invalid UTF-8 at " + position_text(bytes, b.at);
}

void check_utf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) throw Error("the file starts with a byte-order mark");
    if (const std::optional<TextBreak> b = text_break(bytes))
        throw Error((b->nul ? "not valid JSON: " : "") + text_break_text(bytes, *b));
}

Value parse_json(std::string_view bytes, const std::atomic<bool>* cancel) {
    check_utf8(bytes);  // all of it, so that the parser need not check strings again
    constexpr unsigned flags = rapidjson::kParseNanAndInfFlag |
                               rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseIterativeFlag;
    const std::vector<NumberSpan> spans = numbers_beyond_parser(bytes);
    CardStream stream(bytes, spans);
    rapidjson::Reader reader;
    ValueBuilder builder(stream, cancel);
    const rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
    if (builder.cancelled()) throw Cancelled("load cancelled");
    if (!ok) {
        const std::string why =
            ok.Code() == rapidjson::kParseErrorTermination && !builder.failure().empty()
                ? builder.failure()
                : rapidjson::GetParseError_En(ok.Code());
        throw Error("not valid JSON: " + why + " (" + position_text(bytes, ok.Offset()) + ")");
    }
    return builder.take();
}

}  // namespace

Value parse_json_text(std::string_view bytes) { return parse_json(bytes, nullptr); }

std::optional<std::string> no_text_reason(std::string_view bytes) {
    const std::optional<TextBreak> b = text_break(bytes);
    if (!b) return std::nullopt;
    return text_break_text(bytes, *b);
}

ValueMembers parse_patch_card(std::string_view bytes, const std::atomic<bool>* cancel) {
    Value v = parse_json(bytes, cancel);
    if (!v.is_object()) {
        throw Error("a patch card holds one JSON object, this file holds " +
                    std::string(kind_name(v)));
    }
    return std::move(v).as_object();
}

ValueMembers read_patch_card(const std::string& path, const std::atomic<bool>* cancel) {
    const std::string quoted = quoted_name(path);
    // Opening a named pipe waits for a writer and a large read takes long: an interrupt (which
    // breaks off the waiting call) is answered at once.
    const auto interrupted = [cancel] { return cancel != nullptr && cancel->load(); };
    int fd = -1;
    do {
        if (interrupted()) throw Cancelled("load cancelled");
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw Error("cannot open " + quoted + ": " + std::strerror(errno));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        if (interrupted()) {
            ::close(fd);
            throw Cancelled("load cancelled");
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw Error("cannot read " + quoted + ": " + std::strerror(err));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > max_card_bytes) {
            ::close(fd);
            throw Error(quoted + " is too large for a patch card (over 64 MiB)");
        }
    }
    ::close(fd);
    try {
        return parse_patch_card(bytes, cancel);
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error(quoted + ": " + e.what());
    }
}

}  // namespace quorvane::patchcard
