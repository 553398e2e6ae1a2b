#include "patchcard/card_reader.h"

#include "params/error.h"
#include "params/number_text.h"

#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane::patchcard {
namespace {

// Deeper nesting than any card needs is refused, so that reading, writing and freeing a value
// never exhaust the stack.
constexpr std::size_t max_depth = 256;

// Builds a Value from the reader's events. Numbers arrive as their raw text, so whole numbers keep
// every digit and a real is told from a whole number by its fraction or exponent.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
public:
    bool Null() { return add(Value{}); }
    bool Bool(bool b) { return add(Value(b)); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return add(Value(std::string(s, n))); }

    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const std::string_view text(s, n);
        if (text == "NaN" || text == "Infinity" || text == "-Infinity") {
            return add(Value(*parse_decimal_real(text)));
        }
        // The reader also takes Inf, -NaN and the like; only the three words are JSON's.
        if (text.find_first_of("IN") != std::string_view::npos) return fail("invalid number " + std::string(text));
        if (text.find_first_of(".eE") == std::string_view::npos) return add(Value(WholeNumber::parse(text)));
        return add(Value(*parse_decimal_real(text)));
    }

    bool StartObject() { return open(Frame{true}); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        stack_.back().key.assign(s, n);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(Frame{false}); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    Value take() { return std::move(result_); }
    const std::string& failure() const { return failure_; }

private:
    struct Frame {
        bool object;
        ValueList list{};
        ValueMembers members{};
        std::unordered_map<std::string, std::size_t> positions{};
        std::string key{};
    };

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
    check_utf8(bytes);
    constexpr unsigned flags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag |
                               rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    rapidjson::MemoryStream stream(bytes.data(), bytes.size());
    rapidjson::Reader reader;
    ValueBuilder builder;
    const rapidjson::ParseResult ok = reader.Parse<flags>(stream, builder);
    if (!ok) {
        const std::string why = ok.Code() == rapidjson::kParseErrorTermination && !builder.failure().empty()
                                    ? builder.failure()
                                    : rapidjson::GetParseError_En(ok.Code());
        throw Error("not valid JSON: " + why + " (" + position_text(bytes, ok.Offset()) + ")");
    }
    return builder.take();
}

ValueMembers parse_patch_card(std::string_view bytes) {
    Value v = parse_json_text(bytes);
    if (!v.is_object()) {
        throw Error("a patch card holds one JSON object, this file holds " + std::string(kind_name(v)));
    }
    return v.as_object();
}

ValueMembers read_patch_card(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path + ": " + std::strerror(errno));
    std::ostringstream contents;
    contents << in.rdbuf();
    if (in.bad()) throw Error("cannot read " + path + ": " + std::strerror(errno));
    return parse_patch_card(contents.str());
}

}  // namespace quorvane::patchcard
