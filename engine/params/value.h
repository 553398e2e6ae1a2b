#pragma once

#include "whole_number.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvane {

class Value;
using ValueList = std::vector<Value>;
// Members in the order they were read; keys are unique (a reader keeps the later duplicate).
using ValueMembers = std::vector<std::pair<std::string, Value>>;

// One value of the parameter set: any JSON value, because a patch card may put any of them there.
// The panel itself only ever stores whole numbers and text.
class Value {
public:
    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int n) : v_(WholeNumber(n)) {}
    Value(std::int64_t n) : v_(WholeNumber(n)) {}
    Value(WholeNumber n) : v_(std::move(n)) {}
    Value(double x) : v_(x) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(ValueList list) : v_(std::move(list)) {}
    Value(ValueMembers members) : v_(std::move(members)) {}

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_whole() const { return std::holds_alternative<WholeNumber>(v_); }
    bool is_real() const { return std::holds_alternative<double>(v_); }
    bool is_text() const { return std::holds_alternative<std::string>(v_); }
    bool is_list() const { return std::holds_alternative<ValueList>(v_); }
    bool is_object() const { return std::holds_alternative<ValueMembers>(v_); }

    // Accessors throw std::bad_variant_access on the wrong kind: check first.
    bool as_bool() const { return std::get<bool>(v_); }
    const WholeNumber& as_whole() const { return std::get<WholeNumber>(v_); }
    double as_real() const { return std::get<double>(v_); }
    const std::string& as_text() const { return std::get<std::string>(v_); }
    const ValueList& as_list() const& { return std::get<ValueList>(v_); }
    ValueList as_list() && { return std::get<ValueList>(std::move(v_)); }
    const ValueMembers& as_object() const& { return std::get<ValueMembers>(v_); }
    ValueMembers as_object() && { return std::get<ValueMembers>(std::move(v_)); }

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::nullptr_t, bool, WholeNumber, double, std::string, ValueList, ValueMembers> v_;
};

// Structural equality; reals compare as doubles (so NaN differs from itself, -0.0 equals 0.0).
inline bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

// A short description of the value's kind for error texts: "null", "a list", "text", ...
std::string_view kind_name(const Value& v);

}  // namespace quorvane
