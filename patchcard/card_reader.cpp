#include "patchcard/card_reader.h"

#include "params/error.h"
#include "params/number_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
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
// exponents such as 1e400), though a card may hold them: a whole number keeps all its digits and
// 1e400 reads as Infinity. Such number tokens are set aside before parsing and replaced, in place
// and at the same length, by a string made of the byte FF (which valid UTF-8 never holds, and the
// whole text is checked to be valid UTF-8 first) and the token's index, padded with blanks. The
// handler turns them back into numbers.
constexpr std::string_view placeholder_mark = "\xff";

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
// more characters. Shorter ones cannot be, and a placeholder needs four characters.
bool needs_setting_aside(std::string_view token) {
    return token.size() >= 4 && is_json_number(token) &&
           (token.size() >= 19 || token.find_first_of("eE") != std::string_view::npos);
}

std::string set_numbers_aside(std::string_view bytes, std::vector<std::string>& set_aside) {
    std::string text(bytes);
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
            const std::string_view token(text.data() + i, end - i);
            std::string placeholder(1, '"');
            placeholder.append(placeholder_mark)
                .append(std::to_string(set_aside.size()))
                .push_back('"');
            if (needs_setting_aside(token) && placeholder.size() <= token.size()) {
                set_aside.emplace_back(token);
                placeholder.resize(token.size(), ' ');
                text.replace(i, token.size(), placeholder);
            }
            i = end - 1;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // A word (true, NaN, Infinity or garbage): its letters and digits are no number.
            while (i + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[i + 1])))
                ++i;
        }
    }
    return text;
}

// Builds a Value from the reader's events. Numbers arrive as their raw text, so whole numbers keep
// every digit and a real is told from a whole number by its fraction or exponent.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
public:
    explicit ValueBuilder(std::vector<std::string> set_aside) : set_aside_(std::move(set_aside)) {}

    bool Null() { return add(Value{}); }
    bool Bool(bool b) { return add(Value(b)); }
    bool String(const char* s, rapidjson::SizeType n, bool) {
        const std::string_view text(s, n);
        if (text.starts_with(placeholder_mark)) return number(set_aside(text));
        return add(Value(std::string(text)));
    }

    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        return number(std::string_view(s, n));
    }

    bool StartObject() { return open(Frame{true}); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        if (std::string_view(s, n).starts_with(placeholder_mark))
            return fail("a number where a key belongs");
        stack_.back().key.assign(s, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Frame{false}); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    Value take() { return std::move(result_); }
    const std::string& failure() const { return failure_; }

private:
    bool number(std::string_view text) {
        if (text == "NaN" || text == "Infinity" || text == "-Infinity") {
            return add(Value(*parse_decimal_real(text)));
        }
        // The reader also takes Inf, -NaN and the like; only the three words are JSON's.
        if (text.find_first_of("IN") != std::string_view::npos)
            return fail("invalid number " + std::string(text));
        if (text.find_first_of(".eE") == std::string_view::npos)
            return add(Value(WholeNumber::parse(text)));
        return add(Value(*parse_decimal_real(text)));
    }

    struct Frame {
        bool object;
        ValueList list{};
        ValueMembers members{};
        std::unordered_map<std::string, std::size_t> positions{};
        std::string key{};
    };

    std::string_view set_aside(std::string_view placeholder) const {
        return set_aside_.at(std::stoul(std::string(placeholder.substr(placeholder_mark.size()))));
    }

    bool fail(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    bool open(Frame frame) {
        if (stack_.size() >= max_depth) return fail("values nested more than 256 deep");
        stack_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        return add(frame.object ? Value(std::move(frame.members)) : Value(std::move(frame.list)));
    }

    bool add(Value v) {
        if (stack_.empty()) {
            result_ = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (!top.object) {
            top.list.push_back(std::move(v));
            return true;
        }
        // The later of two equal keys wins, in the place of the first.
        const auto [it, fresh] = top.positions.emplace(top.key, top.members.size());
        if (fresh) {
            top.members.emplace_back(std::move(top.key), std::move(v));
        } else {
            top.members[it->second].second = std::move(v);
        }
        return true;
    }

    std::vector<std::string> set_aside_;
    std::vector<Frame> stack_;
    Value result_;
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

void check_utf8(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) throw Error("the file starts with a byte-order mark");
    rapidjson::MemoryStream stream(bytes.data(), bytes.size());
    while (stream.Tell() < bytes.size()) {
        const std::size_t at = stream.Tell();
        unsigned code = 0;
        if (!rapidjson::UTF8<>::Decode(stream, &code)) {
            throw Error("invalid UTF-8 at " + position_text(bytes, at));
        }
    }
}

}  // namespace

Value parse_json_text(std::string_view bytes) {
    check_utf8(bytes);  // all of it, so that the parser need not check strings again
    constexpr unsigned flags = rapidjson::kParseNanAndInfFlag |
                               rapidjson::kParseNumbersAsStringsFlag |
                               rapidjson::kParseIterativeFlag;
    std::vector<std::string> set_aside;
    const std::string text = set_numbers_aside(bytes, set_aside);
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    ValueBuilder builder(std::move(set_aside));
    const rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
    if (!ok) {
        const std::string why =
            ok.Code() == rapidjson::kParseErrorTermination && !builder.failure().empty()
                ? builder.failure()
                : rapidjson::GetParseError_En(ok.Code());
        throw Error("not valid JSON: " + why + " (" + position_text(bytes, ok.Offset()) + ")");
    }
    return builder.take();
}

ValueMembers parse_patch_card(std::string_view bytes) {
    Value v = parse_json_text(bytes);
    if (!v.is_object()) {
        throw Error("a patch card holds one JSON object, this file holds " +
                    std::string(kind_name(v)));
    }
    return v.as_object();
}

ValueMembers read_patch_card(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw Error("cannot read " + path + ": " + std::strerror(err));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > max_card_bytes) {
            ::close(fd);
            throw Error(path + " is too large for a patch card (over 64 MiB)");
        }
    }
    ::close(fd);
    return parse_patch_card(bytes);
}

}  // namespace quorvane::patchcard
