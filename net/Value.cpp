/*
 * Reads typed values as numbers, compares them loosely, estimates their encoded size and prints
 * them. The numeric readers build on each other: FilterEquals tries whole numbers first, then
 * doubles, and falls back to exact equality of the variants. Sizing and printing visit the stored
 * alternative and recurse into arrays and dictionaries, so a new value type has to be handled in
 * both visitors as well as in the name switch.
 */
#include "net/Value.h"

#include <cstdio>

namespace net {

// The switch has no default, so a compiler can warn when an enumerator is added without a name. A
// number outside the enum ends at "?".
const char* ValueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null: return "null";
        case ValueType::Bool: return "bool";
        case ValueType::UInt8: return "uint8";
        case ValueType::Int16: return "int16";
        case ValueType::Int32: return "int32";
        case ValueType::Float: return "float";
        case ValueType::Double: return "double";
        case ValueType::String: return "string";
        case ValueType::Vector3: return "vector3";
        case ValueType::Quaternion: return "quaternion";
        case ValueType::Array: return "array";
        case ValueType::StringDict: return "dict<string>";
        case ValueType::ByteDict: return "dict<uint8>";
    }
    return "?";
}

// Bool is not counted as an integer, so true never passes for 1. On false, out keeps whatever the
// caller put there.
bool Value::AsInteger(int64_t& out) const {
    if (auto p = Get<uint8_t>()) { out = *p; return true; }
    if (auto p = Get<int16_t>()) { out = *p; return true; }
    if (auto p = Get<int32_t>()) { out = *p; return true; }
    return false;
}

bool Value::AsNumber(double& out) const {
    int64_t i = 0;
    // Every int32 fits a double exactly, so this conversion loses nothing.
    if (AsInteger(i)) { out = static_cast<double>(i); return true; }
    if (auto p = Get<float>()) { out = *p; return true; }
    if (auto p = Get<double>()) { out = *p; return true; }
    return false;
}

// uint8 7 matches int32 7 in the first step and float 7.0 in the second. Bool true against int32 1
// reaches the last line and fails, because the variants hold different types.
bool FilterEquals(const Value& expected, const Value& actual) {
    int64_t a = 0, b = 0;
    if (expected.AsInteger(a) && actual.AsInteger(b)) return a == b;
    double x = 0, y = 0;
    // A float is widened, not rounded, so float 0.1 and double 0.1 differ here, while 0.5 matches
    // in both widths.
    if (expected.AsNumber(x) && actual.AsNumber(y)) return x == y;
    return expected == actual;
}

// Starts with one byte for the type tag. Lengths and counts are charged 5 bytes, the longest form
// of a 32-bit varint, so the result is an upper bound: "abc" counts 1 + 5 + 3 = 9 but is written
// in 5.
size_t ValueWireSize(const Value& v) {
    size_t n = 1;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Null is its tag alone; without this empty branch the last one would add
            // sizeof(std::monostate).
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, std::string>) {
                n += 5 + x.size();
            } else if constexpr (std::is_same_v<T, ValueArray>) {
                n += 5;
                for (auto& e : x) n += ValueWireSize(e);
            } else if constexpr (std::is_same_v<T, StringDict>) {
                n += 5;
                for (auto& [k, e] : x) n += 5 + k.size() + ValueWireSize(e);
            } else if constexpr (std::is_same_v<T, ByteDict>) {
                n += 5;
                for (auto& [k, e] : x) n += 1 + ValueWireSize(e);
            } else {
                // Only fixed-size types may land here, such as Vec3 with 12 bytes. For a type that
                // owns heap memory, sizeof would miss its contents.
                n += sizeof(T);
            }
        },
        v.Raw());
    return n;
}

// Strings are quoted but not escaped, and dictionary keys are printed bare, so the text is for
// people and cannot be parsed back reliably.
std::string DescribeValue(const Value& v) {
    std::string out;
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Wide enough for four %g numbers of about 13 characters each plus punctuation.
            char buf[96];
            if constexpr (std::is_same_v<T, std::monostate>) {
                out = "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out = x ? "true" : "false";
            } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t>) {
                out = std::to_string(static_cast<int>(x));
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                std::snprintf(buf, sizeof buf, "%g", static_cast<double>(x));
                out = buf;
            } else if constexpr (std::is_same_v<T, std::string>) {
                out = "\"" + x + "\"";
            } else if constexpr (std::is_same_v<T, Vec3>) {
                std::snprintf(buf, sizeof buf, "(%g, %g, %g)", x.x, x.y, x.z);
                out = buf;
            } else if constexpr (std::is_same_v<T, Quat>) {
                std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", x.x, x.y, x.z, x.w);
                out = buf;
            } else if constexpr (std::is_same_v<T, ValueArray>) {
                out = "[";
                for (size_t i = 0; i < x.size(); ++i) out += (i ? ", " : "") + DescribeValue(x[i]);
                out += "]";
            } else if constexpr (std::is_same_v<T, StringDict>) {
                out = "{";
                for (size_t i = 0; i < x.size(); ++i) out += (i ? ", " : "") + x[i].first + ": " + DescribeValue(x[i].second);
                out += "}";
            } else {
                out = "{";
                for (size_t i = 0; i < x.size(); ++i)
                    out += (i ? ", " : "") + std::to_string(x[i].first) + ": " + DescribeValue(x[i].second);
                out += "}";
            }
        },
        v.Raw());
    return out;
}

}  // namespace net
