#pragma once
// Remote calls by name with typed arguments.
//
// Every call has one name constant, declared next to the component that receives it and used
// where the handler is registered and wherever the call is sent:
//     inline constexpr engine::RpcName kDamageRPC{"DamageRPC"};
//     Character() { RegisterRpc(kDamageRPC, &Character::DamageRPC); }
//     void DamageRPC(float amount, int fromWhom);
//     view->RPC(kDamageRPC, net::RpcTarget::All, 12.5f, 0);
// A call reaches every component of the view's object that registered that exact name with the
// exact argument types; a handler may take a trailing `const RpcInfo&` to learn the sender.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "net/Value.h"

namespace engine {

struct RpcInfo {
    int sender = 0;             // actor number of the member that sent the call
    bool senderIsMaster = false;
    double serverTime = 0;      // shared clock when the call was dispatched here
};

// A call's name. Built only at compile time, so every name is a constant somewhere in the code.
class RpcName {
public:
    consteval explicit RpcName(const char* name) : name_(name) {}
    constexpr std::string_view name() const { return name_; }

private:
    std::string_view name_;
};

namespace rpc_detail {

template <class T> struct Arg;
template <> struct Arg<bool> {
    static constexpr net::ValueType kType = net::ValueType::Bool;
    static bool From(const net::Value& v) { return *v.Get<bool>(); }
    static net::Value To(bool x) { return net::Value(x); }
};
template <> struct Arg<uint8_t> {
    static constexpr net::ValueType kType = net::ValueType::UInt8;
    static uint8_t From(const net::Value& v) { return *v.Get<uint8_t>(); }
    static net::Value To(uint8_t x) { return net::Value(x); }
};
template <> struct Arg<int16_t> {
    static constexpr net::ValueType kType = net::ValueType::Int16;
    static int16_t From(const net::Value& v) { return *v.Get<int16_t>(); }
    static net::Value To(int16_t x) { return net::Value(x); }
};
template <> struct Arg<int32_t> {
    static constexpr net::ValueType kType = net::ValueType::Int32;
    static int32_t From(const net::Value& v) { return *v.Get<int32_t>(); }
    static net::Value To(int32_t x) { return net::Value(x); }
};
template <> struct Arg<float> {
    static constexpr net::ValueType kType = net::ValueType::Float;
    static float From(const net::Value& v) { return *v.Get<float>(); }
    static net::Value To(float x) { return net::Value(x); }
};
template <> struct Arg<double> {
    static constexpr net::ValueType kType = net::ValueType::Double;
    static double From(const net::Value& v) { return *v.Get<double>(); }
    static net::Value To(double x) { return net::Value(x); }
};
template <> struct Arg<std::string> {
    static constexpr net::ValueType kType = net::ValueType::String;
    static const std::string& From(const net::Value& v) { return *v.Get<std::string>(); }
    static net::Value To(const std::string& x) { return net::Value(x); }
};
template <> struct Arg<Vector3> {
    static constexpr net::ValueType kType = net::ValueType::Vector3;
    static Vector3 From(const net::Value& v) { auto p = *v.Get<net::Vec3>(); return {p.x, p.y, p.z}; }
    static net::Value To(Vector3 x) { return net::Value(net::Vec3{x.x, x.y, x.z}); }
};
template <> struct Arg<Quaternion> {
    static constexpr net::ValueType kType = net::ValueType::Quaternion;
    static Quaternion From(const net::Value& v) { auto q = *v.Get<net::Quat>(); return {q.x, q.y, q.z, q.w}; }
    static net::Value To(Quaternion x) { return net::Value(net::Quat{x.x, x.y, x.z, x.w}); }
};

// What a call's argument is sent as: string literals as strings, everything else as itself.
template <class T> net::Value ToValue(const T& v) { return Arg<std::remove_cvref_t<T>>::To(v); }
inline net::Value ToValue(const char* v) { return net::Value(std::string(v)); }
inline net::Value ToValue(std::string_view v) { return net::Value(std::string(v)); }

template <class... A> struct Signature {
    static constexpr size_t kCount = sizeof...(A);
    using Last = std::tuple_element_t<kCount - 1, std::tuple<A...>>;
};
template <class... A> constexpr bool WantsInfo() {
    if constexpr (sizeof...(A) == 0) return false;
    else return std::is_same_v<std::remove_cvref_t<typename Signature<A...>::Last>, RpcInfo>;
}

}  // namespace rpc_detail

class RpcReceiver {
public:
    struct Handler {
        RpcName name;
        std::vector<net::ValueType> types;
        // Takes the receiver so copies of a component call into themselves, not the original.
        std::function<void(RpcReceiver&, const net::ValueArray&, const RpcInfo&)> invoke;
    };

    virtual ~RpcReceiver() = default;
    const std::vector<Handler>& rpcHandlers() const { return rpcHandlers_; }

protected:
    template <class C, class... A>
    void RegisterRpc(RpcName name, void (C::*fn)(A...)) {
        constexpr bool wantsInfo = rpc_detail::WantsInfo<A...>();
        constexpr size_t n = sizeof...(A) - (wantsInfo ? 1 : 0);
        rpcHandlers_.push_back(Handler{name, TypesOf<A...>(std::make_index_sequence<n>{}),
                                       [fn](RpcReceiver& self, const net::ValueArray& args, const RpcInfo& info) {
                                           Call<C, wantsInfo, A...>(static_cast<C&>(self), fn, args, info,
                                                                    std::make_index_sequence<n>{});
                                       }});
    }

private:
    template <class... A, size_t... I>
    static std::vector<net::ValueType> TypesOf(std::index_sequence<I...>) {
        using T = std::tuple<A...>;
        return {rpc_detail::Arg<std::remove_cvref_t<std::tuple_element_t<I, T>>>::kType...};
    }
    template <class C, bool wantsInfo, class... A, size_t... I>
    static void Call(C& self, void (C::*fn)(A...), const net::ValueArray& args, const RpcInfo& info,
                     std::index_sequence<I...>) {
        using T = std::tuple<A...>;
        if constexpr (wantsInfo)
            (self.*fn)(rpc_detail::Arg<std::remove_cvref_t<std::tuple_element_t<I, T>>>::From(args[I])..., info);
        else
            (self.*fn)(rpc_detail::Arg<std::remove_cvref_t<std::tuple_element_t<I, T>>>::From(args[I])...);
    }

    std::vector<Handler> rpcHandlers_;
};

}  // namespace engine
