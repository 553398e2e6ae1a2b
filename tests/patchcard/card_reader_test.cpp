/*
 * Checks the way from card text to values. parse_json_text reads any JSON value, parse_patch_card
 * also demands an object at the top, and read_patch_card takes its text from a file. Accepted and
 * refused texts stand in tables, a refusal being matched by a part of its message so that the
 * wrong reason fails too. Further tests send values through the writer's card_json_text and back,
 * since the two sides must agree on escapes and number forms. The others cover long inputs, NUL
 * bytes and cancelling.
 */
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quorvane;

TEST(CardReader, ReadsTheDefaultCard) {
    const ValueMembers card = patchcard::read_patch_card(TEST_DATA_DIR "/default.patchcard.json");
    // Eighteen patch keys and the marker, which comes last at index 18. The members are found by
    // index because the reader keeps the order of the file.
    ASSERT_EQ(card.size(), 19u);
    EXPECT_EQ(card[0], (std::pair<std::string, Value>{"base_frequency", Value(55)}));
    EXPECT_EQ(card[16], (std::pair<std::string, Value>{"sample_rate_switch", Value("44100")}));
    EXPECT_EQ(card[18], (std::pair<std::string, Value>{"__quorvane__", Value("patchcard_v1")}));
}

TEST(CardReader, GoodTexts) {
    struct Case {
        std::string text;
        Value value;
    };
    // A repeated key takes its last value, at the top level and in nested objects alike. A number
    // with a point or an exponent becomes a real and any other a whole number of any length, so
    // 200 and 20e1 give different types. Reals out of range become an infinity or zero: 1e400
    // gives infinity, 1e-400 gives 0.0. The same characters inside a string must stay text, even
    // after an escaped quote.
    const std::vector<Case> cases = {
        {"{}", Value(ValueMembers{})},
        {"\r\n{\r\n  \"a\" :\t1 }\r\n\r\n", Value(ValueMembers{{"a", Value(1)}})},
        {R"({"a": 1, "b": 2, "a": 3})", Value(ValueMembers{{"a", Value(3)}, {"b", Value(2)}})},
        {R"({"o": {"x": 1, "y": 2, "x": [3]}})",
         Value(ValueMembers{
             {"o", Value(ValueMembers{{"x", Value(ValueList{Value(3)})}, {"y", Value(2)}})}})},
        {"200", Value(200)},
        {"20e1", Value(200.0)},
        {"2E+2", Value(200.0)},
        {"200.0", Value(200.0)},
        {"-0", Value(0)},
        {"-0.0", Value(-0.0)},
        {"123456789012345678901234567890",
         Value(WholeNumber::parse("123456789012345678901234567890"))},
        {"0.1", Value(0.1)},
        {"1e400", Value(HUGE_VAL)},
        {"-1E+400", Value(-HUGE_VAL)},
        {"1e-400", Value(0.0)},
        {"[1e308, 2.5e-3, 12345678901234567890]",
         Value(ValueList{Value(1e308), Value(0.0025),
                         Value(WholeNumber::parse("12345678901234567890"))})},
        {"{\"a\": " + std::string(400, '9') + "}",
         Value(ValueMembers{{"a", Value(WholeNumber::parse(std::string(400, '9')))}})},
        {"\"\\\" 1e400 " + std::string(30, '1') + "\"", Value("\" 1e400 " + std::string(30, '1'))},
        {"Infinity", Value(HUGE_VAL)},
        {"-Infinity", Value(-HUGE_VAL)},
        {R"("\u00e9\ud83d\ude00\n")", Value("\xc3\xa9\xf0\x9f\x98\x80\n")},
        {"\"caf\xc3\xa9\"", Value("caf\xc3\xa9")},
        {R"("a\u0000b")", Value(std::string("a\0b", 3))},
        {"[true, false, null, []]",
         Value(ValueList{Value(true), Value(false), Value{}, Value(ValueList{})})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patchcard::parse_json_text(c.text), c.value) << c.text;
    }
    // NaN is not equal even to itself, so it cannot stand in the table and is checked by its type
    // and isnan.
    const Value nan = patchcard::parse_json_text("[NaN]");
    EXPECT_TRUE(nan.as_list()[0].is_real() && std::isnan(nan.as_list()[0].as_real()));
}

TEST(CardReader, BadTexts) {
    struct Case {
        std::string text;
        std::string says;  // part of the error text
    };
    // The encoding is checked to the very end: the stray byte after a complete {} is reported as
    // invalid UTF-8, not as bad syntax. Numbers that are out of range or very long still have to
    // follow the grammar, so 1e400x, 1.e400 and a long number with a leading zero are refused.
    // Infinity and NaN are known in one spelling each; Inf and -NaN get a message of their own.
    const std::vector<Case> cases = {
        {"\xef\xbb\xbf{}", "byte-order mark"},
        {"{\"a\": \"\xff\"}", "invalid UTF-8"},
        {"{\"a\": \"\xc0\xaf\"}", "invalid UTF-8"},          // overlong
        {"{\"a\": \"\xed\xa0\x80\"}", "invalid UTF-8"},      // an encoded surrogate
        {"{\"a\": \"\xf4\x90\x80\x80\"}", "invalid UTF-8"},  // beyond U+10FFFF
        {"{\"a\": \"\xe2\x82\"}", "invalid UTF-8"},          // cut short
        {"{} \xff", "invalid UTF-8"},
        {"", "not valid JSON"},
        {"   ", "not valid JSON"},
        {"{\"a\": 1", "not valid JSON"},
        {"{\"a\": 1,}", "not valid JSON"},
        {"{\"a\" 1}", "not valid JSON"},
        {"{} x", "not valid JSON"},
        {"{}{}", "not valid JSON"},
        {"{\"a\": 01}", "not valid JSON"},
        {"{\"a\": .5}", "not valid JSON"},
        {"{\"a\": 'x'}", "not valid JSON"},
        {"{\"a\": \"tab\there\"}", "not valid JSON"},
        {"{\"a\": nan}", "not valid JSON"},
        {"{\"a\": Inf}", "invalid number Inf"},
        {"{\"a\": -NaN}", "invalid number -NaN"},
        {"{\"a\": \"\\ud800\"}", "not valid JSON"},
        {std::string(300, '[') + std::string(300, ']'), "nested"},
        {"{1e400: 1}", "not valid JSON"},
        {"{\"a\": 1e400x}", "not valid JSON"},
        {"{\"a\": 1.e400}", "not valid JSON"},
        {"{\"a\": 0123456789012345678901}", "not valid JSON"},
    };
    for (const Case& c : cases) {
        try {
            patchcard::parse_json_text(c.text);
            // ADD_FAILURE does not leave the test as FAIL would, so the remaining rows still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.text << " -> " << e.what();
        }
    }
}

// Each refusal says why, in words of its own.
TEST(CardReader, RefusalsSayWhy) {
    // Each row holds its own call, so one table can cover the text parser, the card parser and the
    // file reader.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string says;  // part of the error text
    };
    const std::string missing = TEST_DATA_DIR "/no-such.patchcard.json";
    const std::vector<Case> cases = {
        {"the place of a syntax error",
         [] { patchcard::parse_json_text("{\n  \"a\": 1,\n  \"b\" 2\n}"); }, "line 3"},
        {"a list", [] { patchcard::parse_patch_card("[1]"); },
         "a patch card holds one JSON object, this file holds a list"},
        {"an empty list", [] { patchcard::parse_patch_card("[]"); }, "this file holds a list"},
        {"text", [] { patchcard::parse_patch_card("\"card\""); }, "this file holds text"},
        {"a number", [] { patchcard::parse_patch_card("55"); }, "this file holds a whole number"},
        {"null", [] { patchcard::parse_patch_card("null"); }, "this file holds null"},
        {"a missing file", [&] { patchcard::read_patch_card(missing); },
         "cannot open \"" + missing + "\": No such file or directory"},
        {"a folder", [] { patchcard::read_patch_card(TEST_DATA_DIR); }, TEST_DATA_DIR "\""},
        {"an endless file, not read to its end", [] { patchcard::read_patch_card("/dev/zero"); },
         "\"/dev/zero\" is too large for a patch card (over 64 MiB)"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "accepted " << c.what;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(CardReader, AnyTextTheWriterIsGivenReadsBack) {
    // Text from a command line need not be UTF-8; the card must still be readable, each stray
    // byte coming back as the character of its value.
    const std::pair<std::string, std::string> rows[] = {
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},  // a high surrogate, alone
        {"\xed\xa0\x80\xed\xb0\x80", "\xc3\xad\xc2\xa0\xc2\x80\xed\xb0\x80"},
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},  // overlong
        {"\xff\xfe", "\xc3\xbf\xc3\xbe"},
        {"\xe2\x82", "\xc3\xa2\xc2\x82"},  // cut short
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // beyond U+10FFFF
        {"a\x80", "a\xc2\x80"},
    };
    for (const auto& [bytes, read_back] : rows) {
        const std::string card = patchcard::card_json_text(Value(bytes));
        EXPECT_EQ(patchcard::parse_json_text(card), Value(read_back)) << card;
    }
}

TEST(CardReader, ManyNumbersBeyondTheDoubleRange) {
    // The list holds 300 + 2 * 1000 + 1 = 2301 numbers. Index 300 is the first 1e400, 2299 the
    // last row of nines and 2300 the tiny real. The nines have neither point nor exponent, so they
    // stay an exact whole number instead of turning into an infinity.
    std::string text = "[";
    for (int i = 0; i < 300; ++i) text += "1e5, ";
    for (int i = 0; i < 1000; ++i) text += "1e400, -" + std::string(400, '9') + ", ";
    text += "2.5e-1000]";
    const Value v = patchcard::parse_json_text(text);
    const ValueList& list = v.as_list();
    ASSERT_EQ(list.size(), 2301u);
    EXPECT_EQ(list[0], Value(1e5));
    EXPECT_EQ(list[300], Value(HUGE_VAL));
    EXPECT_EQ(list[2299], Value(WholeNumber::parse("-" + std::string(400, '9'))));
    EXPECT_EQ(list[2300], Value(0.0));
}

TEST(CardReader, ANulByteIsAnErrorNotAnEnd) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL; a plain literal would end there and the test
    // would prove nothing. The first text has a complete card before its NUL, so a reader that
    // stopped at that byte would accept it and lose the rest unnoticed.
    for (const std::string& text : {"{\"base_frequency\": 100}\0{\"base_frequency\": 9999, x"s,
                                   "{\"a\": \"b\0c\"}"s, "{\"a\": 1\0}"s, "\0"s}) {
        try {
            patchcard::parse_json_text(text);
            ADD_FAILURE() << "accepted a NUL byte";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("NUL byte"), std::string::npos) << e.what();
        }
    }
}

TEST(CardReader, ARaisedCancelStopsALongParse) {
    std::string text = "{\"a\": [";
    for (int i = 0; i < 100000; ++i) text += "1,";
    text += "1]}";
    // The flag is up before the parse starts, so the test needs no second thread and no timing.
    // The same text is then read with the flag down, giving 100000 + 1 items, which shows that the
    // flag and not the text caused the exception.
    const std::atomic<bool> cancel{true};
    EXPECT_THROW(patchcard::parse_patch_card(text, &cancel), Cancelled);
    const std::atomic<bool> go_on{false};
    EXPECT_EQ(patchcard::parse_patch_card(text, &go_on)[0].second.as_list().size(), 100001u);
}

TEST(CardReader, WhatTheWriterWritesReadsBackTheSame) {
    // Holds values that are easily lost on the way: control characters, a whole number beyond 64
    // bits, the smallest double and empty containers inside others. NaN is left out because it
    // would not compare equal.
    const Value value(ValueMembers{
        {"text", Value("\x01\x7f\xc3\xa9\xf0\x9f\x98\x80\"\\")},
        {"whole", Value(WholeNumber::parse("-98765432109876543210"))},
        {"reals", Value(ValueList{Value(16.0), Value(0.1), Value(1e20), Value(-0.0), Value(5e-324),
                                  Value(HUGE_VAL), Value(-HUGE_VAL)})},
        {"nested", Value(ValueList{Value(ValueMembers{}), Value(ValueList{Value(ValueList{})})})},
    });
    EXPECT_EQ(patchcard::parse_json_text(patchcard::card_json_text(value)), value);
    // As doubles -0.0 and 0.0 compare equal, so a lost sign would pass the comparison above;
    // signbit sees it.
    const Value negative_zero = patchcard::parse_json_text(patchcard::card_json_text(Value(-0.0)));
    EXPECT_TRUE(std::signbit(negative_zero.as_real()));
}

}  // namespace
