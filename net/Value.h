#pragma once
// Typed values carried by calls, instantiation data and room properties. The wire keeps the
// exact type of every value, so a receiver can tell int32 7 from uint8 7 and refuse a call whose
// argument types do not match its handler.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace net {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3&) const = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    bool operator==(const Quat&) const = default;
};

enum class ValueType : uint8_t {
    Null = 0,
    Bool = 1,
    UInt8 = 2,
    Int16 = 3,
    Int32 = 4,
    Float = 5,
    Double = 6,
    String = 7,
    Vector3 = 8,
    Quaternion = 9,
    Array = 10,
    StringDict = 11,
    ByteDict = 12,
};

const char* ValueTypeName(ValueType type);

class Value;
using ValueArray = std::vector<Value>;
// Dictionaries keep insertion order; the decoder refuses duplicate keys.
using StringDict = std::vector<std::pair<std::string, Value>>;
using ByteDict = std::vector<std::pair<uint8_t, Value>>;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, float, double, std::string, Vec3,
                                 Quat, ValueArray, StringDict, ByteDict>;

    Value() = default;
    Value(bool v) : v_(v) {}
    Value(uint8_t v) : v_(v) {}
    Value(int16_t v) : v_(v) {}
    Value(int32_t v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Vec3 v) : v_(v) {}
    Value(Quat v) : v_(v) {}
    Value(ValueArray v) : v_(std::move(v)) {}
    Value(StringDict v) : v_(std::move(v)) {}
    Value(ByteDict v) : v_(std::move(v)) {}

    ValueType Type() const { return static_cast<ValueType>(v_.index()); }
    bool IsNull() const { return v_.index() == 0; }

    template <class T>
    bool Is() const { return std::holds_alternative<T>(v_); }
    template <class T>
    const T* Get() const { return std::get_if<T>(&v_); }
    template <class T>
    T* Get() { return std::get_if<T>(&v_); }

    // Integer widths (uint8, int16, int32) read as one number; false for any other type.
    bool AsInteger(int64_t& out) const;
    // Any integer or floating type as a double.
    bool AsNumber(double& out) const;

    const Storage& Raw() const { return v_; }
    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    Storage v_;
};

// Room properties: string keys, sorted for stable encoding.
using Properties = std::map<std::string, Value>;

// Equality used by the random-join filter: integers of any width compare by value, integers
// against floats compare numerically, everything else must be equal with its type.
bool FilterEquals(const Value& expected, const Value& actual);

// Rough in-memory/wire size, used to bound what a room stores.
size_t ValueWireSize(const Value& v);

std::string DescribeValue(const Value& v);

}  // namespace net
